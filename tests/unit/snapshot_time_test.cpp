// SPDX-License-Identifier: MIT
// When a snapshot was taken: the moment its stamp names, the modification
// time choosing only between the readings of an ambiguous stamp. Dated in a
// zone made for the test, one hour east of UTC with the European
// daylight-saving rules.
#include <chrono>

#include <gtest/gtest.h>

#include "files/snapshot_time.hpp"
#include "platform/clock.hpp"
#include "test_zone.hpp"

namespace fsnap {
namespace {

using namespace std::chrono;

constexpr std::int64_t second = 1'000'000'000;
constexpr std::int64_t hour = test::hourSeconds;
using test::changeOver;
const LocalReading zone = test::europeanReading;

// The UTC seconds of a date and time.
constexpr auto utc = test::utcSeconds;

TEST(SnapshotTime, TheMomentTheStampNames) {
    const std::int64_t copied = utc(2026, 12, 16, 10, 0, 0) * second;
    const struct {
        const char* what;
        StampFields stamp;
        std::int64_t modified;  // nanoseconds
        std::int64_t expected;  // seconds
    } cases[] = {
        // 2024-03-05 14:07:09 local is 13:07:09 UTC, whatever the file's
        // time says: a fraction, a slow copy, a copy years later.
        {"same second",
         {67, 3, 5, 14, 7, 9},
         utc(2024, 3, 5, 13, 7, 9) * second + 250'000'000,
         utc(2024, 3, 5, 13, 7, 9)},
        {"copy took a minute",
         {67, 3, 5, 14, 7, 9},
         utc(2024, 3, 5, 13, 8, 9) * second,
         utc(2024, 3, 5, 13, 7, 9)},
        {"copied years later", {67, 3, 5, 14, 7, 9}, copied, utc(2024, 3, 5, 13, 7, 9)},
        {"copied a day later", {69, 12, 15, 11, 0, 0}, copied, utc(2026, 12, 15, 10, 0, 0)},
        {"time set 30 hours back",
         {69, 12, 10, 12, 0, 0},
         (utc(2026, 12, 10, 11, 0, 0) - 30 * hour) * second,
         utc(2026, 12, 10, 11, 0, 0)},
        {"summer time", {67, 7, 1, 12, 0, 0}, copied, utc(2024, 7, 1, 10, 0, 0)},
        // Made in a zone five hours west and read here: the stamp's clock.
        {"another zone",
         {69, 12, 16, 9, 0, 0},
         utc(2026, 12, 16, 14, 0, 0) * second,
         utc(2026, 12, 16, 8, 0, 0)},
        // 29 February is stamped as 1 March: the reading nearest the file's
        // time; in a year that is no leap year 1 March is only itself.
        {"29 February", {67, 3, 1, 10, 0, 0}, utc(2024, 2, 29, 9, 0, 0) * second, utc(2024, 2, 29, 9, 0, 0)},
        {"1 March of a leap year",
         {67, 3, 1, 10, 0, 0},
         utc(2024, 3, 1, 9, 0, 5) * second,
         utc(2024, 3, 1, 9, 0, 0)},
        {"29 February copied later", {67, 3, 1, 10, 0, 0}, copied, utc(2024, 3, 1, 9, 0, 0)},
        {"1 March of another year",
         {68, 3, 1, 10, 0, 0},
         utc(2025, 2, 28, 9, 0, 0) * second,
         utc(2025, 3, 1, 9, 0, 0)},
        // 2057 restarts the two digits: the century nearest the file's time.
        {"2057", {0, 1, 1, 0, 0, 5}, utc(2056, 12, 31, 23, 0, 5) * second, utc(2056, 12, 31, 23, 0, 5)},
        {"end of 2056 read in 2057",
         {99, 12, 31, 23, 59, 59},
         utc(2057, 1, 1, 0, 0, 0) * second,
         utc(2056, 12, 31, 22, 59, 59)},
        {"after the wrap", {1, 6, 1, 12, 0, 0}, utc(2060, 1, 1, 0, 0, 0) * second, utc(2058, 6, 1, 10, 0, 0)},
        // 2026-10-25 02:30 happens twice: the reading nearest the file's time.
        {"repeated hour, first",
         {69, 10, 25, 2, 30, 0},
         utc(2026, 10, 25, 0, 30, 0) * second,
         utc(2026, 10, 25, 0, 30, 0)},
        {"repeated hour, second",
         {69, 10, 25, 2, 30, 0},
         utc(2026, 10, 25, 1, 30, 0) * second,
         utc(2026, 10, 25, 1, 30, 0)},
        {"repeated hour, later copy", {69, 10, 25, 2, 30, 0}, copied, utc(2026, 10, 25, 1, 30, 0)},
        {"repeated hour, earlier copy",
         {69, 10, 25, 2, 30, 0},
         utc(2026, 1, 1, 0, 0, 0) * second,
         utc(2026, 10, 25, 0, 30, 0)},
        // 2026-03-29 02:30 never happens (a snapshot made in another zone):
        // the reading with the offset before or after the jump.
        {"skipped hour, earlier",
         {69, 3, 29, 2, 30, 0},
         utc(2026, 3, 29, 0, 0, 0) * second,
         utc(2026, 3, 29, 1, 30, 0) - hour},
        {"skipped hour, later", {69, 3, 29, 2, 30, 0}, copied, utc(2026, 3, 29, 1, 30, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(snapshotTime(c.stamp, c.modified, zone), c.expected * second);
    }
}

// A history copied in reverse order: the modification times run backwards,
// the times still run with the stamps.
TEST(SnapshotTime, ACopiedHistoryKeepsTheStampsOrder) {
    const StampFields stamps[] = {{69, 12, 16, 10, 0, 0}, {69, 12, 16, 10, 0, 1}, {69, 12, 17, 3, 0, 0}};
    std::int64_t copiedAt = utc(2026, 12, 17, 4, 22, 42) * second;
    std::int64_t previous = 0;
    for (const auto& stamp : stamps) {
        const std::int64_t time = snapshotTime(stamp, copiedAt, zone);
        EXPECT_GT(time, previous);
        previous = time;
        copiedAt -= second;
    }
    EXPECT_EQ(previous, utc(2026, 12, 17, 2, 0, 0) * second);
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

// A local reading taken as if it were UTC: the moment it would name there,
// and, less the moment it reads, the zone's offset (a diff's header shows it).
TEST(SnapshotTime, LocalReadingsAsIfUtc) {
    const struct {
        platform::LocalTime local;
        std::int64_t seconds;
    } readings[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{1969, 12, 31, 23, 59, 59}, -1},
        {{2024, 2, 29, 12, 30, 15}, 1'709'209'815},
        {{2038, 1, 19, 3, 14, 8}, 2'147'483'648},
    };
    for (const auto& r : readings) EXPECT_EQ(asIfUtc(r.local), r.seconds) << r.seconds;
    const struct {
        std::int64_t moment;
        std::int64_t offset;
    } moments[] = {
        {utc(2026, 12, 16, 10, 0, 0), hour},  {utc(2026, 7, 1, 12, 0, 0), 2 * hour},
        {changeOver(2026, 3) - 1, hour},      {changeOver(2026, 3), 2 * hour},
        {changeOver(2026, 10) - 1, 2 * hour}, {changeOver(2026, 10), hour},
    };
    for (const auto& m : moments) EXPECT_EQ(asIfUtc(zone(m.moment)) - m.moment, m.offset) << m.moment;
}

}  // namespace
}  // namespace fsnap
