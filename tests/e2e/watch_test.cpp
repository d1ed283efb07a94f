// SPDX-License-Identifier: MIT
// fsnap --watch run as a user runs it, on every system: saves made while it
// runs become snapshots once they settle, one per settled save and none for
// bytes it has already; the watch list is followed as it changes; a folder
// that cannot be watched is reported and the rest watched. The test waits
// for fsnap's own output lines, never for a fixed time: a save that must
// make no snapshot is followed by a save of another file, whose snapshot
// must then be the next line.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"
#include "watch_steps.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectSnapshotLine;
using test::readFile;
using test::runFsnap;
using test::RunningFsnap;
using test::shownPath;
using test::startWatch;
using test::watchNewFiles;
using test::writeFile;

class Watch : public testing::Test {
protected:
    test::ScopedTempDir dir_;
};

// Every way of saving that does not depend on a program is seen, a file
// created after the watch began included; each save gives one snapshot of
// the bytes saved.
TEST_F(Watch, EachSaveBecomesASnapshot) {
    writeFile("a.txt", "first");
    const auto run = startWatch({"a.txt", "b.txt"});
    expectSnapshotLine(*run, "a.txt", "first");
    // b.txt does not exist yet: its first look fails, and it is watched all
    // the same.
    EXPECT_EQ(run->errLine(), "fsnap: cannot read 'b.txt': " + test::failureText(test::Failure::noSuchFile));

    writeFile("a.txt", "written in place");
    expectSnapshotLine(*run, "a.txt", "written in place");

    fs::remove("a.txt");
    writeFile("a.txt", "removed and made again");
    expectSnapshotLine(*run, "a.txt", "removed and made again");

    writeFile("b.txt", "a new file");
    expectSnapshotLine(*run, "b.txt", "a new file");

    const auto rest = run->kill();
    EXPECT_EQ(rest.out, "");
    EXPECT_EQ(rest.err, "");
}

// A rewrite with the bytes the newest snapshot holds makes none.
TEST_F(Watch, UnchangedRewriteMakesNoSnapshot) {
    const auto run = watchNewFiles({{"a.txt", "same"}, {"b.txt", "b"}});
    writeFile("a.txt", "same");
    writeFile("b.txt", "b changed");
    expectSnapshotLine(*run, "b.txt", "b changed");
}

// On start, a file whose newest snapshot holds its bytes gets none; one
// that changed since, or has none, gets one.
TEST_F(Watch, StartSnapshotsOnlyWhatChanged) {
    writeFile("a.txt", "kept");
    writeFile("b.txt", "b");
    ASSERT_EQ(runFsnap({"a.txt", "b.txt"}).exitCode, 0);
    writeFile("b.txt", "b changed");
    writeFile("c.txt", "c");
    const auto run = startWatch({"a.txt", "b.txt", "c.txt"});
    // Each is reported once it is named: b.txt's waits for the second after
    // its first snapshot's when both fall in one, so either may come first.
    std::vector<std::string> lines;
    for (int i = 0; i < 2; ++i) {
        const auto line = run->outLine();
        ASSERT_TRUE(line) << "no snapshot reported at the start";
        lines.push_back(*line);
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_TRUE(lines[0].starts_with(test::shownPath("_b.txt/"))) << lines[0];
    EXPECT_EQ(test::readFile(std::filesystem::u8path(lines[0])), "b changed");
    EXPECT_TRUE(lines[1].starts_with(test::shownPath("_c.txt/"))) << lines[1];
    EXPECT_EQ(test::readFile(std::filesystem::u8path(lines[1])), "c");
    writeFile("c.txt", "c changed");
    expectSnapshotLine(*run, "c.txt", "c changed");
}

// Writes in quick succession are one save: one snapshot, of the last
// bytes, once they have settled. The writes come microseconds apart; a
// settle time of a second is far longer than any pause between them.
TEST_F(Watch, QuickWritesBecomeOneSnapshot) {
    const auto run = watchNewFiles({{"a.txt", "start"}, {"b.txt", "b"}}, "1");
    for (int i = 1; i <= 10; ++i) writeFile("a.txt", "write " + std::to_string(i));
    expectSnapshotLine(*run, "a.txt", "write 10");
    writeFile("b.txt", "b changed");
    expectSnapshotLine(*run, "b.txt", "b changed");
}

// Without names the watch list is watched too: a name added to it is
// snapshotted and watched from then on, a name taken off it is no longer.
TEST_F(Watch, FollowsTheWatchList) {
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    writeFile("c.txt", "c");
    writeFile("._", "a.txt\nc.txt\n");
    const auto run = startWatch({});
    expectSnapshotLine(*run, "a.txt", "a");
    expectSnapshotLine(*run, "c.txt", "c");

    writeFile("._", "a.txt\nc.txt\nb.txt\n");
    expectSnapshotLine(*run, "b.txt", "b");
    writeFile("b.txt", "b changed");
    expectSnapshotLine(*run, "b.txt", "b changed");

    writeFile("._", "b.txt\nc.txt\n");
    // A change to the list alone takes no snapshot: the list itself is
    // read, not copied. Then a.txt is no longer watched.
    writeFile("c.txt", "c changed");
    expectSnapshotLine(*run, "c.txt", "c changed");
    writeFile("a.txt", "a changed");
    writeFile("b.txt", "b changed again");
    expectSnapshotLine(*run, "b.txt", "b changed again");
    EXPECT_EQ(run->kill().err, "");
    EXPECT_EQ(test::listFolder("."),
              (std::vector<std::string>{"._", "_a.txt", "_b.txt", "_c.txt", "a.txt", "b.txt", "c.txt"}));
}

// --keep thins each file's history after every look at it, as a single
// run does: the snapshot just made stays, what the policy does not keep
// goes, and each removal is a line of its own.
TEST_F(Watch, KeepThinsTheHistoryAfterEachSnapshot) {
    writeFile("a.txt", "a");
    const std::string older = test::plantSnapshot("a.txt", "2024-03-05 14:07:09");
    const std::string old = test::plantSnapshot("a.txt", "2024-03-06 14:07:09");
    const auto run = test::startWatch({"a.txt"}, "0.2", {"--keep", "2"});
    expectSnapshotLine(*run, "a.txt", "a");
    EXPECT_EQ(run->outLine(), "removed " + older);
    EXPECT_EQ(test::snapshotsOf("a.txt").size(), 2u);
    EXPECT_EQ(readFile(old), "old");
    EXPECT_EQ(run->kill().err, "");
}

// A name whose folder cannot be watched is reported once; the rest are
// watched.
TEST_F(Watch, UnwatchableFolderIsReportedAndTheRestWatched) {
    writeFile("b.txt", "b");
    const auto run = startWatch({"missing/a.txt", "b.txt"});
    const auto error = run->errLine();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with(shownPath("fsnap: cannot watch folder 'missing/' for 'missing/a.txt': ")))
        << *error;
    expectSnapshotLine(*run, "b.txt", "b");
    writeFile("b.txt", "b changed");
    expectSnapshotLine(*run, "b.txt", "b changed");
    EXPECT_EQ(run->kill().err, "");
}

// When nothing at all can be watched, fsnap says why for each name and
// ends with status 1.
TEST_F(Watch, NothingToWatchEndsWithStatusOne) {
    writeFile("file", "x");
    const auto result = runFsnap({"--watch", "missing/a.txt", "file/b.txt", ""});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // The line for a name whose folder cannot be watched, as a pattern (a
    // backslash that the system's separator brings is matched as itself).
    const auto unwatchable = [](const std::string& folder, const std::string& name) {
        const std::string line =
            shownPath("fsnap: cannot watch folder '" + folder + "' for '" + name + "': ");
        return std::regex_replace(line, std::regex(R"(\\)"), R"(\\)") + "[^\n]+\n";
    };
    const std::regex expected(unwatchable("missing/", "missing/a.txt") + unwatchable("file/", "file/b.txt") +
                              "fsnap: cannot watch '': [^\n]+\n");
    EXPECT_TRUE(std::regex_match(result.err, expected)) << result.err;
}

}  // namespace
}  // namespace fsnap
