// SPDX-License-Identifier: MIT
// The snapshot stamp, computed from broken-down local times.
#include <gtest/gtest.h>

#include <regex>

#include "files/stamp.hpp"
#include "platform/clock.hpp"

namespace fsnap {
namespace {

TEST(FormatStamp, ShiftsTheYearAndNormalisesTheDate) {
    const struct {
        platform::LocalTime time;
        const char* stamp;
    } cases[] = {
        {{2024, 3, 5, 14, 7, 9}, "67.03.05.14.07.09"},
        {{2024, 1, 1, 0, 0, 0}, "67.01.01.00.00.00"},
        {{2023, 12, 31, 23, 59, 59}, "66.12.31.23.59.59"},
        // No shifted year is a leap year: 29 February moves to 1 March.
        {{2024, 2, 29, 23, 30, 0}, "67.03.01.23.30.00"},
        {{2000, 2, 29, 8, 0, 1}, "43.03.01.08.00.01"},
        {{2024, 2, 28, 12, 0, 0}, "67.02.28.12.00.00"},
        // From 2057 the shifted year passes 2600 and the two digits restart.
        {{2056, 12, 31, 23, 59, 59}, "99.12.31.23.59.59"},
        {{2057, 1, 1, 0, 0, 0}, "00.01.01.00.00.00"},
        {{2066, 6, 15, 9, 5, 3}, "09.06.15.09.05.03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(stampOf(c.time), c.stamp);
    }
}

TEST(DateTimeNow, HasTheStampShape) {
    const std::string stamp = dateTimeNow();
    EXPECT_EQ(stamp.size(), 17u);
    EXPECT_TRUE(std::regex_match(
        stamp,
        std::regex(R"(\d\d\.(0[1-9]|1[0-2])\.(0[1-9]|[12]\d|3[01])\.([01]\d|2[0-3])\.[0-5]\d\.[0-5]\d)")))
        << stamp;
}

}  // namespace
}  // namespace fsnap
