// SPDX-License-Identifier: MIT
// The moment an --at names, read against a fixed now in a zone made for the
// test (one hour east of UTC with the European daylight-saving rules), and
// the snapshot of a history that was in place at a moment.
#include <chrono>

#include <gtest/gtest.h>

#include "files/when.hpp"
#include "test_zone.hpp"

namespace fsnap {
namespace {

using namespace std::chrono;
using Problem = WhenReading::Problem;

constexpr std::int64_t hour = test::hourSeconds;
using test::changeOver;
const LocalReading zone = test::europeanReading;

// The UTC seconds of a date and time.
constexpr auto utc = test::utcSeconds;

// Now: 2026-12-18 11:30:00 local (10:30 UTC).
const std::int64_t now = utc(2026, 12, 18, 10, 30, 0);

TEST(ReadWhen, EveryForm) {
    const struct {
        const char* text;
        std::int64_t moment;
    } cases[] = {
        // A local date and time, with a space or T, seconds optional.
        {"2026-12-17 14:00", utc(2026, 12, 17, 13, 0, 0)},
        {"2026-12-17T14:00:05", utc(2026, 12, 17, 13, 0, 5)},
        {"2026-07-01 12:00", utc(2026, 7, 1, 10, 0, 0)},
        {"2026-12-18 11:30:00", now},
        // A date: the end of that day, or now when it is today.
        {"2026-12-17", utc(2026, 12, 17, 22, 59, 59)},
        {"2024-02-29", utc(2024, 2, 29, 22, 59, 59)},
        {"2026-12-18", now},
        // A time of day: the latest not after now.
        {"11:00", utc(2026, 12, 18, 10, 0, 0)},
        {"11:30", now},
        {"00:00:00", utc(2026, 12, 17, 23, 0, 0)},
        {"11:30:01", utc(2026, 12, 17, 10, 30, 1)},
        {"23:59", utc(2026, 12, 17, 22, 59, 0)},
        // A stamp: its moment, in the century nearest now.
        {"69.12.17.14.00.00", utc(2026, 12, 17, 13, 0, 0)},
        {"69.12.18.11.30.00", now},
        {"43.01.01.00.00.00", utc(1999, 12, 31, 23, 0, 0)},
        // A span back from now.
        {"0s", now},
        {"45s", now - 45},
        {"90min", now - 90 * 60},
        {"2h", now - 2 * hour},
        {"3d", now - 3 * 86400},
        {"1w", now - 7 * 86400},
        {"999999999s", now - 999'999'999},
        // A local time the clock repeats (the last Sunday of October,
        // 02:00-03:00) is its earlier moment, still in summer time.
        {"2026-10-25 02:30", utc(2026, 10, 25, 0, 30, 0)},
        {"2026-10-25 03:00", utc(2026, 10, 25, 2, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const WhenReading when = readWhen(c.text, now, zone);
        EXPECT_EQ(when.problem, Problem::none);
        EXPECT_EQ(when.moment, c.moment);
    }
}

TEST(ReadWhen, RefusesWhatNoFormReadsAndWhatLiesAhead) {
    const struct {
        const char* text;
        Problem problem;
    } cases[] = {
        {"", Problem::unreadable},
        {"tomorrow", Problem::unreadable},
        {"2026-13-01", Problem::unreadable},
        {"2026-02-29", Problem::unreadable},
        {"2026-12-32", Problem::unreadable},
        {"2026-12-17 24:00", Problem::unreadable},
        {"2026-12-17 14:60", Problem::unreadable},
        {"2026-12-17 14:00:60", Problem::unreadable},
        {"2026-12-17  14:00", Problem::unreadable},
        {"2026-12-17_14:00", Problem::unreadable},
        {"2026-12-17 14", Problem::unreadable},
        {"26-12-17", Problem::unreadable},
        {"14", Problem::unreadable},
        {"14:0", Problem::unreadable},
        {"2h30min", Problem::unreadable},
        {"-2h", Problem::unreadable},
        {"+2h", Problem::unreadable},
        {"2H", Problem::unreadable},
        {"1.5h", Problem::unreadable},
        {"h", Problem::unreadable},
        {"2m", Problem::unreadable},
        {"1000000000s", Problem::unreadable},
        {"69.02.29.00.00.00", Problem::unreadable},
        // A local time the clock skips (the last Sunday of March,
        // 02:00-03:00) names no moment.
        {"2026-03-29 02:30", Problem::unreadable},
        {"2026-12-19", Problem::future},
        {"2026-12-18 11:30:01", Problem::future},
        {"2027-01-01 00:00", Problem::future},
        {"69.12.18.11.30.01", Problem::future},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readWhen(c.text, now, zone).problem, c.problem);
    }
}

TEST(ReadWhen, ShownAsLocalDateAndTime) {
    EXPECT_EQ(momentText(utc(2026, 12, 17, 13, 0, 5), zone), "2026-12-17 14:00:05");
}

// The snapshot in place at a moment: the newest not after it, one exactly
// at it included; none before the first.
TEST(SnapshotAt, TheNewestNotAfterTheMoment) {
    const std::int64_t ns = 1'000'000'000;
    const std::vector<SnapshotInfo> history{
        {"a", "a", 1, 100 * ns}, {"b", "b", 1, 200 * ns}, {"c", "c", 1, 200 * ns}, {"d", "d", 1, 300 * ns}};
    const struct {
        std::int64_t moment;
        std::optional<std::size_t> at;
    } cases[] = {{99, std::nullopt}, {100, 0}, {150, 0}, {199, 0}, {200, 2}, {299, 2}, {300, 3}, {5000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        EXPECT_EQ(snapshotAt(history, c.moment), c.at);
    }
    EXPECT_EQ(snapshotAt({}, 5000), std::nullopt);
}

}  // namespace
}  // namespace fsnap
