// SPDX-License-Identifier: MIT
// Keep policies: the terms as written, and which snapshots a policy keeps
// of a history given as the local readings of its snapshots' times.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/policy.hpp"
#include "platform/clock.hpp"

namespace fsnap {
namespace {

using Unit = PolicyTerm::Unit;
using Readings = std::vector<std::string>;

TEST(ParsePolicy, ReadsTermsJoinedByCommas) {
    const struct {
        const char* text;
        std::vector<PolicyTerm> terms;
    } cases[] = {
        {"1", {{Unit::newest, 1}}},
        {"10", {{Unit::newest, 10}}},
        {"24h", {{Unit::hour, 24}}},
        {"30d", {{Unit::day, 30}}},
        {"8w", {{Unit::week, 8}}},
        {"12m", {{Unit::month, 12}}},
        {"10y", {{Unit::year, 10}}},
        {"10,24h,30d,12m,10y",
         {{Unit::newest, 10}, {Unit::hour, 24}, {Unit::day, 30}, {Unit::month, 12}, {Unit::year, 10}}},
        // The same term twice, or out of order, is harmless.
        {"3d,3d,1", {{Unit::day, 3}, {Unit::day, 3}, {Unit::newest, 1}}},
        {"1000000", {{Unit::newest, 1'000'000}}},
        {"1000000h", {{Unit::hour, 1'000'000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto policy = parsePolicy(c.text);
        ASSERT_TRUE(policy.has_value());
        EXPECT_EQ(policy->terms, c.terms);
        EXPECT_FALSE(policy->size.has_value());
    }
}

// A size term: a count and a binary unit spelled out, once at most, among
// the other terms or alone.
TEST(ParsePolicy, ReadsOneSizeTerm) {
    const struct {
        const char* text;
        std::vector<PolicyTerm> terms;
        std::uint64_t size;
    } cases[] = {
        {"1KiB", {}, 1024},
        {"500MiB", {}, 500ull << 20},
        {"2GiB", {}, 2ull << 30},
        {"3TiB", {}, 3ull << 40},
        {"1000000TiB", {}, 1'000'000ull << 40},
        {"20,30d,500MiB", {{Unit::newest, 20}, {Unit::day, 30}}, 500ull << 20},
        {"7KiB,2w", {{Unit::week, 2}}, 7 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto policy = parsePolicy(c.text);
        ASSERT_TRUE(policy.has_value());
        EXPECT_EQ(policy->terms, c.terms);
        EXPECT_EQ(policy->size, c.size);
    }
    for (const char* text : {"0KiB", "5MB", "5M", "5mib", "5KIB", "1MiB,2MiB", "05GiB", "1000001KiB", "KiB",
                             "5 MiB", "1.5GiB", "5MiBx", "5PiB"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parsePolicy(text).has_value());
    }
}

TEST(ParsePolicy, RefusesAnythingElse) {
    for (const char* text :
         {"",    "0",  "0d",  "5x",  "d",     "10,,2",  "-1",      "+5",       "010",      "05d",
          "5D",  "5H", " 5",  "5 ",  "5, 2d", "5,\t2d", "1000001", "1000001y", "99999999", "10,",
          ",10", ",",  "5dd", "1.5", "5d,x",  "h5",     "5 d",     "2w3d",     "0x10",     "\xd9\xa5"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        EXPECT_FALSE(parsePolicy(text).has_value());
    }
}

// "2024-03-04 10:15" (seconds optional) as a local reading.
platform::LocalTime reading(const std::string& text) {
    platform::LocalTime time{0, 0, 0, 0, 0, 0};
    const int fields = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &time.year, &time.month, &time.day,
                                   &time.hour, &time.minute, &time.second);
    EXPECT_GE(fields, 5) << text;
    return time;
}

// The readings of the snapshots the policy keeps, oldest first.
Readings keptOf(const std::string& policyText, const Readings& history) {
    const auto policy = parsePolicy(policyText);
    EXPECT_TRUE(policy.has_value()) << policyText;
    std::vector<platform::LocalTime> times;
    for (const auto& text : history) times.push_back(reading(text));
    const std::vector<bool> kept = keptBy(policy.value_or(Policy{}), times);
    EXPECT_EQ(kept.size(), history.size());
    Readings out;
    for (std::size_t i = 0; i < kept.size() && i < history.size(); ++i)
        if (kept[i]) out.push_back(history[i]);
    return out;
}

struct SelectionCase {
    const char* what;
    const char* policy;
    Readings history;  // oldest first
    Readings kept;
};

void expectSelections(const std::vector<SelectionCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", policy " + c.policy);
        EXPECT_EQ(keptOf(c.policy, c.history), c.kept);
    }
}

TEST(KeptBy, NewestCounts) {
    const Readings five{"2024-03-04 10:00", "2024-03-04 11:00", "2024-03-04 12:00", "2024-03-04 13:00",
                        "2024-03-04 14:00"};
    expectSelections({
        {"the three newest", "3", five, {"2024-03-04 12:00", "2024-03-04 13:00", "2024-03-04 14:00"}},
        {"the newest", "1", five, {"2024-03-04 14:00"}},
        {"more than there are", "1000000", five, five},
        {"exactly as many", "5", five, five},
        {"a history of one", "1", {"2024-03-04 10:00"}, {"2024-03-04 10:00"}},
        {"no history", "10", {}, {}},
        // Snapshots within one second are still separate snapshots.
        {"one second",
         "2",
         {"2024-03-04 10:00:05", "2024-03-04 10:00:05", "2024-03-04 10:00:05"},
         {"2024-03-04 10:00:05", "2024-03-04 10:00:05"}},
    });
}

TEST(KeptBy, Hours) {
    expectSelections({
        // Hour 12 holds no snapshot: it is not one of the last two hours.
        {"an empty hour does not count",
         "2h",
         {"2024-03-04 10:05", "2024-03-04 10:40", "2024-03-04 11:10", "2024-03-04 11:50", "2024-03-04 13:20"},
         {"2024-03-04 11:50", "2024-03-04 13:20"}},
        {"the newest of the hour",
         "24h",
         {"2024-03-04 09:00", "2024-03-04 09:30", "2024-03-04 09:59:59", "2024-03-04 10:00"},
         {"2024-03-04 09:59:59", "2024-03-04 10:00"}},
        // The same hour of the clock on another day is another hour.
        {"an hour is a date and an hour",
         "2h",
         {"2024-03-03 10:30", "2024-03-04 10:15", "2024-03-04 10:20"},
         {"2024-03-03 10:30", "2024-03-04 10:20"}},
        {"counted back from the newest",
         "1h",
         {"2024-03-03 10:30", "2024-03-04 10:15", "2024-03-04 10:20"},
         {"2024-03-04 10:20"}},
        // Daylight saving ends: 01:00-01:59 comes twice and is one hour;
        // its newest snapshot is the last taken (01:20, the second time
        // round), not the one with the latest reading.
        {"the repeated hour is one hour",
         "2h",
         {"2024-11-03 00:50", "2024-11-03 01:10", "2024-11-03 01:50", "2024-11-03 01:20", "2024-11-03 02:10"},
         {"2024-11-03 01:20", "2024-11-03 02:10"}},
    });
}

TEST(KeptBy, Days) {
    expectSelections({
        {"either side of midnight",
         "2d",
         {"2024-03-04 12:00", "2024-03-04 23:59:59", "2024-03-05 00:00", "2024-03-05 00:01"},
         {"2024-03-04 23:59:59", "2024-03-05 00:01"}},
        {"one day", "1d", {"2024-03-04 23:59:59", "2024-03-05 00:00"}, {"2024-03-05 00:00"}},
        // Days without snapshots are skipped over: the last three days that
        // hold one reach back two weeks.
        {"empty days do not count",
         "3d",
         {"2024-02-19 08:00", "2024-02-20 08:00", "2024-02-21 08:00", "2024-03-01 08:00", "2024-03-05 08:00"},
         {"2024-02-21 08:00", "2024-03-01 08:00", "2024-03-05 08:00"}},
        {"more days than there are",
         "30d",
         {"2024-03-04 08:00", "2024-03-04 09:00", "2024-03-06 08:00"},
         {"2024-03-04 09:00", "2024-03-06 08:00"}},
    });
}

TEST(KeptBy, WeeksRunFromMondayToSunday) {
    // 3 March 2024 is a Sunday, 4 March a Monday.
    const Readings history{"2024-03-03 22:00", "2024-03-04 00:00", "2024-03-04 01:00", "2024-03-10 23:59",
                           "2024-03-11 00:00"};
    expectSelections({
        {"across a Monday", "2w", history, {"2024-03-10 23:59", "2024-03-11 00:00"}},
        {"three weeks", "3w", history, {"2024-03-03 22:00", "2024-03-10 23:59", "2024-03-11 00:00"}},
        // Monday 30 December 2024 to Sunday 5 January 2025 is one week.
        {"across a new year",
         "2w",
         {"2024-12-29 12:00", "2024-12-30 12:00", "2025-01-01 12:00", "2025-01-05 23:00"},
         {"2024-12-29 12:00", "2025-01-05 23:00"}},
        // The weeks between hold nothing.
        {"empty weeks do not count",
         "2w",
         {"2024-01-01 12:00", "2024-01-07 12:00", "2024-02-14 12:00", "2024-03-04 12:00"},
         {"2024-02-14 12:00", "2024-03-04 12:00"}},
    });
}

TEST(KeptBy, MonthsAndYears) {
    expectSelections({
        // March holds nothing; 29 February is a day like any other.
        {"months",
         "2m",
         {"2024-01-31 23:00", "2024-02-01 00:00", "2024-02-29 12:00", "2024-04-01 00:00"},
         {"2024-02-29 12:00", "2024-04-01 00:00"}},
        {"three months",
         "3m",
         {"2024-01-31 23:00", "2024-02-01 00:00", "2024-02-29 12:00", "2024-04-01 00:00"},
         {"2024-01-31 23:00", "2024-02-29 12:00", "2024-04-01 00:00"}},
        {"the same month of another year",
         "2m",
         {"2023-03-10 12:00", "2024-03-05 12:00", "2024-03-06 12:00"},
         {"2023-03-10 12:00", "2024-03-06 12:00"}},
        {"years",
         "2y",
         {"2019-06-01 12:00", "2019-12-31 23:59:59", "2020-01-01 00:00", "2023-06-01 12:00"},
         {"2020-01-01 00:00", "2023-06-01 12:00"}},
    });
}

TEST(KeptBy, TermsAreOred) {
    expectSelections({
        {"newest and days",
         "2,2d",
         {"2024-03-03 08:00", "2024-03-03 20:00", "2024-03-04 09:00", "2024-03-04 10:00", "2024-03-04 11:00"},
         {"2024-03-03 20:00", "2024-03-04 10:00", "2024-03-04 11:00"}},
        // An hourly history over two days thinned as the README suggests,
        // in small: the three newest, one an hour for the last five hours,
        // one a day for the last two days.
        {"a thinning schedule",
         "3,5h,2d",
         {"2024-03-03 20:00", "2024-03-03 21:00", "2024-03-03 22:00", "2024-03-03 23:00", "2024-03-04 00:00",
          "2024-03-04 01:00", "2024-03-04 02:00", "2024-03-04 03:00", "2024-03-04 04:00", "2024-03-04 05:00",
          "2024-03-04 05:30", "2024-03-04 05:45"},
         {"2024-03-03 23:00", "2024-03-04 01:00", "2024-03-04 02:00", "2024-03-04 03:00", "2024-03-04 04:00",
          "2024-03-04 05:00", "2024-03-04 05:30", "2024-03-04 05:45"}},
    });
}

// A policy without terms (none is ever read from the command line) keeps
// nothing by itself; the newest snapshot stays all the same.
TEST(KeptBy, TheNewestIsAlwaysKept) {
    std::vector<platform::LocalTime> times{reading("2024-03-04 10:00"), reading("2024-03-04 11:00")};
    EXPECT_EQ(keptBy(Policy{}, times), (std::vector<bool>{false, true}));
}

// A size alone keeps every snapshot for keptWithinSize to weigh.
TEST(KeptBy, ASizeAloneKeepsEverything) {
    std::vector<platform::LocalTime> times{reading("2024-03-04 10:00"), reading("2024-03-04 11:00")};
    EXPECT_EQ(keptBy(*parsePolicy("1KiB"), times), (std::vector<bool>{true, true}));
    EXPECT_EQ(keptBy(*parsePolicy("1,1KiB"), times), (std::vector<bool>{false, true}));
}

// Dropping the oldest kept snapshots until the rest fit: one history, or
// several weighed together (each with its own newest), deleted files'
// histories as much as any.
TEST(KeptWithinSize, DropsTheOldestKeptUntilTheRestFit) {
    using W = WeighedSnapshot;
    const struct {
        const char* what;
        std::uint64_t size;
        std::vector<W> snapshots;  // time, size, kept by the terms, newest of its history
        std::vector<bool> kept;
    } cases[] = {
        {"all fit", 100, {{1, 40, true, false}, {2, 60, true, true}}, {true, true}},
        {"one byte over", 99, {{1, 40, true, false}, {2, 60, true, true}}, {false, true}},
        {"oldest first, as many as needed",
         80,
         {{1, 50, true, false}, {2, 10, true, false}, {3, 30, true, false}, {4, 50, true, true}},
         {false, false, true, true}},
        {"only what the terms kept is weighed",
         60,
         {{1, 500, false, false}, {2, 10, true, false}, {3, 50, true, true}},
         {false, true, true}},
        {"a newest larger than the size alone stays",
         10,
         {{1, 5, true, false}, {2, 20, true, true}},
         {false, true}},
        // Two histories interleaved by time: A at 1, 3 (newest); B at 2, 4
        // (newest). Oldest first across both: A's 1, then B's 2.
        {"across histories, oldest first across all",
         70,
         {{1, 20, true, false}, {3, 30, true, true}, {2, 20, true, false}, {4, 30, true, true}},
         {false, true, false, true}},
        {"across histories, stops once they fit",
         80,
         {{1, 20, true, false}, {3, 30, true, true}, {2, 20, true, false}, {4, 30, true, true}},
         {false, true, true, true}},
        // A deleted file's history (its one snapshot at 1 is its newest)
        // counts toward the size but is never emptied.
        {"a deleted file's history counts",
         60,
         {{1, 40, true, true}, {2, 10, true, false}, {3, 20, true, true}},
         {true, false, true}},
        {"same time: the first in order goes first",
         30,
         {{5, 20, true, false}, {5, 20, true, false}, {6, 10, true, true}},
         {false, true, true}},
        {"zero-length snapshots", 0, {{1, 0, true, false}, {2, 0, true, true}}, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keptWithinSize(c.size, c.snapshots), c.kept);
    }
}

}  // namespace
}  // namespace fsnap
