// SPDX-License-Identifier: MIT
// When a snapshot was taken: its modification time, or the moment its stamp
// names when the two are more than 48 hours apart. Dated in a zone made for
// the test, one hour east of UTC with the European daylight-saving rules.
#include <chrono>

#include <gtest/gtest.h>

#include "files/snapshot_time.hpp"

namespace fsnap {
namespace {

using namespace std::chrono;

constexpr std::int64_t second = 1'000'000'000;
constexpr std::int64_t hour = 3600;

// The last Sunday of a month, 01:00 UTC, when the European clocks change.
std::int64_t changeOver(int y, unsigned m) {
    const sys_days last{year{y} / month{m} / last_spec{}};
    const sys_days sunday = last - (weekday{last} - Sunday);
    return sunday.time_since_epoch().count() * 86400 + hour;
}

platform::LocalTime readingOf(std::int64_t seconds) {
    const sys_seconds utc{std::chrono::seconds{seconds}};
    const int y = static_cast<int>(year_month_day{floor<days>(utc)}.year());
    const bool summer = seconds >= changeOver(y, 3) && seconds < changeOver(y, 10);
    const sys_seconds local = utc + std::chrono::seconds{summer ? 2 * hour : hour};
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{local - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

const LocalReading zone = readingOf;

// The UTC seconds of a date and time.
std::int64_t utc(int y, unsigned m, unsigned d, int h, int min, int s) {
    return sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count() * 86400 + h * hour + min * 60 + s;
}

TEST(SnapshotTime, ModificationTimeWhenItMatchesTheStamp) {
    const struct {
        const char* what;
        StampFields stamp;
        std::int64_t modified;  // nanoseconds
    } cases[] = {
        // 2024-03-05 14:07:09 local is 13:07:09 UTC; a copy that took a
        // while ends a little later.
        {"same second", {67, 3, 5, 14, 7, 9}, utc(2024, 3, 5, 13, 7, 9) * second + 250'000'000},
        {"copy took a minute", {67, 3, 5, 14, 7, 9}, utc(2024, 3, 5, 13, 8, 9) * second},
        // 29 February is stamped as 1 March: the modification time dates it.
        {"29 February", {67, 3, 1, 10, 0, 0}, utc(2024, 2, 29, 9, 0, 0) * second},
        // 2057 restarts the two digits: the century nearest the file's
        // time is the one meant.
        {"2057", {0, 1, 1, 0, 0, 5}, utc(2056, 12, 31, 23, 0, 5) * second},
        {"end of 2056", {99, 12, 31, 23, 59, 59}, utc(2056, 12, 31, 22, 59, 59) * second},
        // The repeated hour: both readings are near; the file's time wins.
        {"repeated hour, first", {69, 10, 25, 2, 30, 0}, utc(2026, 10, 25, 0, 30, 0) * second},
        {"repeated hour, second", {69, 10, 25, 2, 30, 0}, utc(2026, 10, 25, 1, 30, 0) * second},
        // Made in a zone five hours west and listed here.
        {"another zone", {69, 12, 16, 9, 0, 0}, utc(2026, 12, 16, 14, 0, 0) * second},
        {"47 hours apart", {69, 12, 16, 9, 0, 0}, (utc(2026, 12, 16, 8, 0, 0) + 47 * hour) * second},
        {"exactly 48 hours", {69, 12, 16, 9, 0, 0}, (utc(2026, 12, 16, 8, 0, 0) + 48 * hour) * second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(snapshotTime(c.stamp, c.modified, zone), c.modified);
    }
}

TEST(SnapshotTime, StampWhenCopiedWithoutItsTimes) {
    const std::int64_t copied = utc(2026, 12, 16, 10, 0, 0) * second;
    const struct {
        const char* what;
        StampFields stamp;
        std::int64_t modified;
        std::int64_t expected;  // seconds
    } cases[] = {
        {"years ago", {67, 3, 5, 14, 7, 9}, copied, utc(2024, 3, 5, 13, 7, 9)},
        {"summer time", {67, 7, 1, 12, 0, 0}, copied, utc(2024, 7, 1, 10, 0, 0)},
        {"48 hours and a second",
         {69, 12, 14, 11, 0, 0},
         (utc(2026, 12, 14, 10, 0, 0) + 48 * hour + 1) * second,
         utc(2026, 12, 14, 10, 0, 0)},
        // In the 2057 century when the file was copied after 2057.
        {"after the wrap", {1, 6, 1, 12, 0, 0}, utc(2060, 1, 1, 0, 0, 0) * second, utc(2058, 6, 1, 10, 0, 0)},
        // A repeated hour read as the reading nearest the file's time.
        {"repeated hour, later copy", {69, 10, 25, 2, 30, 0}, copied, utc(2026, 10, 25, 1, 30, 0)},
        {"repeated hour, earlier copy",
         {69, 10, 25, 2, 30, 0},
         utc(2026, 1, 1, 0, 0, 0) * second,
         utc(2026, 10, 25, 0, 30, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(snapshotTime(c.stamp, c.modified, zone), c.expected * second);
    }
}

TEST(SnapshotTime, LocalTimesTheClockRepeatsOrSkips) {
    // 2026-10-25 02:30 happens twice, an hour apart.
    EXPECT_EQ(momentsReadingAs({2026, 10, 25, 2, 30, 0}, zone),
              (std::vector<std::int64_t>{utc(2026, 10, 25, 0, 30, 0), utc(2026, 10, 25, 1, 30, 0)}));
    // 2026-03-29 02:30 never happens: the readings with the offset before
    // and after the jump.
    EXPECT_EQ(momentsReadingAs({2026, 3, 29, 2, 30, 0}, zone),
              (std::vector<std::int64_t>{utc(2026, 3, 29, 0, 30, 0), utc(2026, 3, 29, 1, 30, 0)}));
    EXPECT_EQ(momentsReadingAs({2026, 12, 16, 11, 0, 0}, zone),
              (std::vector<std::int64_t>{utc(2026, 12, 16, 10, 0, 0)}));
}

}  // namespace
}  // namespace fsnap
