// SPDX-License-Identifier: MIT
// Thinning a history: --prune POLICY on its own and --keep POLICY after each
// snapshot, run on snapshots planted with chosen stamps and times, checking
// what remains, what fsnap printed and what it left alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "platform/process.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"
#include "tree.hpp"
#include "unremovable.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::plantSnapshot;
using test::RunResult;
using test::shownPath;
using test::snapshotsOf;
using test::writeFile;
using Paths = std::vector<std::string>;

class Prune : public testing::Test {
protected:
    // Plants a snapshot of name at each moment, oldest first; their paths.
    static Paths plant(const std::vector<std::string>& moments, const std::string& name = "f.txt") {
        Paths paths;
        for (const auto& moment : moments) paths.push_back(plantSnapshot(name, moment));
        return paths;
    }

    static RunResult run(const std::vector<std::string>& args) { return test::runFsnap(args); }

    // The lines fsnap prints for the removal of each path.
    static std::string lines(const std::string& verb, const Paths& paths) {
        std::string out;
        for (const auto& path : paths) out += verb + " " + path + "\n";
        return out;
    }

    test::ScopedTempDir dir_;
};

// The moments of an hourly history: count hours of the clock from midnight
// at the start of the day given.
std::vector<std::string> hourly(std::chrono::year_month_day start, int count) {
    std::vector<std::string> moments;
    for (int i = 0; i < count; ++i) {
        const std::chrono::year_month_day date{std::chrono::sys_days{start} + std::chrono::days{i / 24}};
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:00:00", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), i % 24);
        moments.emplace_back(text);
    }
    return moments;
}

TEST_F(Prune, KeepsWhatThePolicySays) {
    const struct {
        const char* what;
        const char* policy;
        std::vector<std::string> history;  // oldest first
        std::vector<std::size_t> kept;     // indices into history
    } cases[] = {
        {"the newest three",
         "3",
         {"2024-03-04 10:00:00", "2024-03-04 11:00:00", "2024-03-04 12:00:00", "2024-03-04 13:00:00",
          "2024-03-04 14:00:00"},
         {2, 3, 4}},
        // Days without snapshots do not count, and a day's newest stays.
        {"days",
         "2d",
         {"2024-03-01 08:00:00", "2024-03-01 18:00:00", "2024-03-04 07:00:00", "2024-03-04 09:30:00",
          "2024-03-04 09:45:00"},
         {1, 4}},
        // 10 March 2024 is a Sunday.
        {"weeks across a Monday",
         "2w",
         {"2024-03-10 20:00:00", "2024-03-10 23:00:00", "2024-03-11 01:00:00", "2024-03-11 02:00:00"},
         {1, 3}},
        // 29 February is stamped 1 March, but dated by its time, in February.
        {"months",
         "2m",
         {"2023-11-15 12:00:00", "2024-01-02 12:00:00", "2024-02-10 12:00:00", "2024-02-29 12:00:00"},
         {1, 3}},
        {"years",
         "2y",
         {"2021-06-01 12:00:00", "2022-12-31 23:59:59", "2023-01-01 00:00:00", "2023-07-01 12:00:00"},
         {1, 3}},
        // Years old, and still two days' worth: the count starts at the
        // newest snapshot, not at today.
        {"counted back from the newest",
         "2d",
         {"2019-05-01 10:00:00", "2019-05-02 10:00:00", "2019-05-03 10:00:00"},
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", policy " + c.policy);
        fs::remove_all("_f.txt");
        writeFile("f.txt", "now");
        const Paths planted = plant(c.history);
        Paths kept;
        Paths removed;
        for (std::size_t i = 0; i < planted.size(); ++i)
            (std::find(c.kept.begin(), c.kept.end(), i) != c.kept.end() ? kept : removed)
                .push_back(planted[i]);

        const auto result = run({"--prune", c.policy, "f.txt"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, lines("removed", removed));
        EXPECT_EQ(snapshotsOf("f.txt"), kept);
        EXPECT_EQ(test::readFile("f.txt"), "now");
    }
}

// Sixty hourly snapshots thinned as a schedule would: the ten newest, one
// for each of the last 24 hours, and the newest of each of the three days.
TEST_F(Prune, ThinsAnHourlyHistory) {
    writeFile("f.txt", "now");
    using namespace std::chrono;
    const auto moments = hourly(year{2024} / March / 4, 60);
    const Paths planted = plant(moments);
    Paths kept{planted[23]};  // 4 March, 23:00
    kept.insert(kept.end(), planted.begin() + 36, planted.end());
    Paths removed(planted.begin(), planted.begin() + 23);
    removed.insert(removed.end(), planted.begin() + 24, planted.begin() + 36);

    const auto result = run({"--prune", "10,24h,30d", "f.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, lines("removed", removed));
    EXPECT_EQ(snapshotsOf("f.txt"), kept);

    // A second run finds nothing more to remove.
    const auto again = run({"--prune", "10,24h,30d", "f.txt"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(snapshotsOf("f.txt"), kept);
}

// The newest is the last taken by its time, whatever its name says; a
// snapshot copied without its times (modified now) is dated by its stamp.
// The newest is the last by its stamp: a history copied in reverse order
// within the day keeps its newest.
TEST_F(Prune, TheNewestIsTheLastByItsStamp) {
    writeFile("f.txt", "now");
    const std::string oldest = plantSnapshot("f.txt", "2020-01-03 09:00:00");
    test::setModifiedTime(oldest, test::secondsAt("2020-01-03 11:00:00"));
    const std::string newest = plantSnapshot("f.txt", "2020-01-03 10:00:00");
    test::setModifiedTime(newest, test::secondsAt("2020-01-03 10:30:00"));

    const auto result = run({"--prune", "1", "f.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, lines("removed", {oldest}));
    EXPECT_EQ(snapshotsOf("f.txt"), Paths{newest});
}

// Wherever --dry-run stands, even after the name, nothing is removed.
TEST_F(Prune, DryRunRemovesNothing) {
    writeFile("f.txt", "now");
    const Paths planted = plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00", "2024-03-05 10:00:00"});
    const auto before = test::treeOf();
    for (const auto& args :
         {Paths{"--prune", "1d", "--dry-run", "f.txt"}, Paths{"--prune", "1d", "f.txt", "--dry-run"},
          Paths{"f.txt", "--dry-run", "--prune=1d"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, lines("would remove", {planted[0], planted[1]}));
        EXPECT_EQ(test::treeOf(), before);
    }
}

// A misspelt option anywhere on the line stops the run before anything is
// removed, even when it comes after the names.
TEST_F(Prune, AMisspeltOptionAfterTheNameRemovesNothing) {
    writeFile("f.txt", "now");
    plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00"});
    const auto before = test::treeOf();
    const auto result = run({"--prune", "1", "f.txt", "--dryrun"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    const std::string quote(1, platform::shellQuote());
    EXPECT_EQ(
        result.err,
        "fsnap: unknown option '--dryrun' (did you mean '--dry-run'?); to snapshot a file of that name: "
        "fsnap -- " +
            quote + "--dryrun" + quote + "\n");
    EXPECT_EQ(test::treeOf(), before);
}

// Other files' snapshots, names that are not a valid stamp and sub-folders
// are never touched, however old; a pending file left by a crash goes.
TEST_F(Prune, TouchesOnlyTheFilesOwnSnapshots) {
    writeFile("f.txt", "now");
    const Paths planted = plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00", "2024-03-04 12:00:00"});
    plantSnapshot("g.txt", "2024-03-01 10:00:00");
    std::vector<std::string> foreigners{
        ".fsnap-12-1.tmp",          "67.03.01.10.00.00_g.txt", "notes.txt",
        "67.13.01.10.00.00_f.txt",  "67.02.29.10.00.00_f.txt", "67.03.01.10.00.00_f.txt.bak",
        "x67.03.01.10.00.00_f.txt", "67.03.01.10.00_f.txt"};
    // Where names are compared without regard to case, STAMP_F.TXT is one of
    // f.txt's own snapshots (the case tests cover it there).
    if (!test::fileNamesIgnoreCase()) foreigners.emplace_back("67.03.01.10.00.00_F.TXT");
    for (const auto& foreign : foreigners) {
        writeFile(fs::path("_f.txt") / foreign, "foreign");
        test::setModifiedTime("_f.txt/" + foreign, test::secondsAt("2024-03-01 10:00:00"));
    }
    fs::create_directory("_f.txt/67.03.01.09.00.00_f.txt");
    writeFile("_f.txt/67.03.01.09.00.00_f.txt/67.03.01.08.00.00_f.txt", "inside a sub-folder");
    const auto before = test::treeOf();

    const auto result = run({"--prune", "1", "f.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, lines("removed", {planted[0], planted[1]}));
    auto expected = before;
    // The tree names its entries with '/'.
    expected.erase(fs::path(planted[0]).generic_string());
    expected.erase(fs::path(planted[1]).generic_string());
    // A pending file that no running fsnap writes is what a crash left:
    // the prune, which writes into the folder, removes it too.
    expected.erase("_f.txt/.fsnap-12-1.tmp");
    EXPECT_EQ(test::treeOf(), expected);
}

TEST_F(Prune, NamesWithoutSnapshots) {
    writeFile("plain.txt", "never snapshotted");
    writeFile("empty.txt", "its snapshot folder is empty");
    fs::create_directory("_empty.txt");
    plantSnapshot("gone.txt", "2024-03-04 10:00:00");
    const std::string newestOfGone = plantSnapshot("gone.txt", "2024-03-04 11:00:00");

    // A file without snapshots has nothing to prune; the history of a file
    // that is gone is pruned all the same.
    const auto result = run({"--prune", "1", "plain.txt", "empty.txt", "gone.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, shownPath("removed _gone.txt/67.03.04.10.00.00_gone.txt\n"));
    EXPECT_EQ(snapshotsOf("gone.txt"), Paths{newestOfGone});

    // A name with neither file nor snapshots names nothing.
    const auto missing = run({"--prune", "1", "missing.txt"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "fsnap: cannot prune 'missing.txt': " + test::failureText(test::Failure::noSuchFile) + "\n");
}

// Without names, every file of the watch list; a name that fails does not
// stop the others.
TEST_F(Prune, WorksThroughTheWatchList) {
    writeFile("._", "a.txt\nmissing.txt\nc.txt\n");
    writeFile("a.txt", "a");
    writeFile("c.txt", "c");
    const Paths a = plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00"}, "a.txt");
    const Paths c = plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00"}, "c.txt");
    const auto result = run({"--prune", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, lines("removed", {a[0], c[0]}));
    EXPECT_EQ(result.err,
              "fsnap: cannot prune 'missing.txt': " + test::failureText(test::Failure::noSuchFile) + "\n");
    EXPECT_EQ(snapshotsOf("a.txt"), Paths{a[1]});
    EXPECT_EQ(snapshotsOf("c.txt"), Paths{c[1]});
}

// A snapshot that cannot be removed is one line; the others still go.
TEST_F(Prune, ARemovalThatFailsIsReportedAndTheRestGoOn) {
    writeFile("f.txt", "now");
    const Paths planted =
        plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00", "2024-03-04 12:00:00", "2024-03-04 13:00:00"});
    const test::Unremovable stuck(planted[1]);
    if (!stuck.unavailable().empty()) GTEST_SKIP() << stuck.unavailable();

    const auto result = run({"--prune", "1", "f.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, lines("removed", {planted[0], planted[2]}));
    EXPECT_TRUE(result.err.starts_with("fsnap: cannot remove snapshot '" + planted[1] + "': ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(snapshotsOf("f.txt"), (Paths{planted[1], planted[3]}));
}

// --keep: after each snapshot, the history is thinned; the snapshot just
// taken is its newest.
TEST_F(Prune, KeepThinsAfterEachSnapshot) {
    writeFile("f.txt", "now");
    const Paths planted = plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00", "2024-03-04 12:00:00"});
    const auto result = run({"--keep", "2", "f.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, lines("removed", {planted[0], planted[1]}));
    const Paths left = snapshotsOf("f.txt");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], planted[2]);
    EXPECT_EQ(test::readFile(fs::u8path(left[1])), "now");
}

// In list mode each entry's removals follow its progress line.
TEST_F(Prune, KeepInListModeFollowsEachProgressLine) {
    writeFile("._", "a.txt\nb.txt\n");
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    const Paths a = plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00"}, "a.txt");
    const Paths b = plant({"2024-03-04 10:00:00"}, "b.txt");
    const auto result = run({"--keep", "1"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0 a.txt\n" + lines("removed", a) + "1 b.txt\n" + lines("removed", b));
    EXPECT_EQ(snapshotsOf("a.txt").size(), 1u);
    EXPECT_EQ(snapshotsOf("b.txt").size(), 1u);
}

// With --changed, an unchanged file takes no snapshot, and the one that
// holds its bytes stays, however the policy reads.
TEST_F(Prune, KeepAfterASkippedSnapshot) {
    writeFile("f.txt", "now");
    const Paths planted = plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00"});
    writeFile(fs::u8path(planted[1]), "now");
    test::setModifiedTime(planted[1], test::secondsAt("2024-03-04 11:00:00"));
    const auto result = run({"--changed", "--keep", "1", "f.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, lines("removed", {planted[0]}));
    EXPECT_EQ(snapshotsOf("f.txt"), Paths{planted[1]});
}

// A snapshot dated after the one just taken (a clock that was ahead) is
// the newest and stays; the one just taken stays too.
TEST_F(Prune, KeepNeverRemovesTheSnapshotJustTaken) {
    writeFile("f.txt", "now");
    const Paths planted = plant({"2024-03-04 10:00:00", "2099-03-04 10:00:00"});
    const auto result = run({"--keep", "1", "f.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, lines("removed", {planted[0]}));
    const Paths left = snapshotsOf("f.txt");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0] == planted[1] || left[1] == planted[1]);
}

// What a schedule does: "fsnap --changed --keep 10,24h,30d,12m" every hour
// for two and a half days, over a watch list with a file changed before
// every run and one never changed. The clock is set for each run; the
// snapshots are then dated by their stamps.
TEST_F(Prune, HourlyScheduledRunsKeepTheHistoryBounded) {
    const long long start = test::secondsAt("2024-03-04 00:30:00");
    // The stamps in the tests' own time zone, as the moments are written.
    const char* zone = std::getenv("TZ");
    const std::string ownZone = zone != nullptr ? zone : ":/etc/localtime";
    if (!test::frozenClock(start, ownZone)) GTEST_SKIP() << "the clock cannot be set here (libfaketime)";
    writeFile("._", "busy.txt\nidle.txt\n");
    writeFile("idle.txt", "never changes");
    std::size_t most = 0;
    for (int hour = 0; hour < 60; ++hour) {
        writeFile("busy.txt", "version " + std::to_string(hour));
        test::RunOptions options;
        options.environment = *test::frozenClock(start + hour * 3600LL, ownZone);
        const auto result = test::runFsnap({"--changed", "--keep", "10,24h,30d,12m"}, options);
        ASSERT_EQ(result.exitCode, 0) << "hour " << hour << ": " << result.err;
        most = std::max(most, snapshotsOf("busy.txt").size());
    }
    // The last 24 hours (the ten newest among them) and the newest of the
    // first day; the other two days' newest are among the 24 hours.
    EXPECT_EQ(most, 25u);
    const Paths busy = snapshotsOf("busy.txt");
    ASSERT_EQ(busy.size(), 25u);
    EXPECT_EQ(busy.front(), shownPath("_busy.txt/" + test::stampAt("2024-03-04 23:30:00") + "_busy.txt"));
    EXPECT_EQ(busy[1], shownPath("_busy.txt/" + test::stampAt("2024-03-05 12:30:00") + "_busy.txt"));
    EXPECT_EQ(busy.back(), shownPath("_busy.txt/" + test::stampAt("2024-03-06 11:30:00") + "_busy.txt"));
    EXPECT_EQ(test::readFile(fs::u8path(busy.back())), "version 59");
    EXPECT_EQ(snapshotsOf("idle.txt").size(), 1u);
}

TEST_F(Prune, KeepAfterAFailedSnapshotRemovesNothing) {
    const Paths planted = plant({"2024-03-04 10:00:00", "2024-03-04 11:00:00"}, "gone.txt");
    const auto result = run({"--keep", "1", "gone.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "fsnap: cannot read 'gone.txt': " + test::failureText(test::Failure::noSuchFile) + "\n");
    EXPECT_EQ(snapshotsOf("gone.txt"), planted);
}

}  // namespace
}  // namespace fsnap
