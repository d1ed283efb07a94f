// SPDX-License-Identifier: MIT
// A folder as it was at a moment (--at with --list, --diff and --restore),
// which files are not protected (--status), and a size bound on a folder's
// histories. The histories are planted with chosen stamps, so a snapshot's
// time is known without a clock; spans and times of day read the frozen
// clock.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"
#include "tree.hpp"

namespace fsnap {
namespace {

using test::runFsnap;
using test::shownPath;

// A folder d after a bad edit: kept.txt unchanged since its snapshot,
// edited.txt rewritten, gone.txt deleted, new.txt never snapshotted,
// later.txt first snapshotted after the moment looked at (06-11).
class FolderAsItWas : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory("d");
        kept_ = test::plantSnapshot("d/kept.txt", "2020-06-10 10:00:00", "k1\n");
        edited1_ = test::plantSnapshot("d/edited.txt", "2020-06-10 10:00:00", "e1\n");
        edited2_ = test::plantSnapshot("d/edited.txt", "2020-06-12 10:00:00", "e2\n");
        gone_ = test::plantSnapshot("d/gone.txt", "2020-06-10 10:00:00", "g1\n");
        later_ = test::plantSnapshot("d/later.txt", "2020-06-13 10:00:00", "l1\n");
        test::writeFile("d/kept.txt", "k1\n");
        test::writeFile("d/edited.txt", "bad\n");
        test::writeFile("d/new.txt", "n\n");
        test::writeFile("d/later.txt", "l1\n");
    }

    test::ScopedTempDir dir_;
    std::string kept_, edited1_, edited2_, gone_, later_;
};

TEST_F(FolderAsItWas, ListShowsEachFileAsItWas) {
    const auto list = runFsnap({"--list", "--at", "2020-06-11 00:00", "-r", "d"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "2020-06-10 10:00:00  3  " + edited1_ + "\n" + "2020-06-10 10:00:00  3  " + gone_ +
                            "  (deleted)\n" + "2020-06-10 10:00:00  3  " + kept_ + "  (same as now)\n");

    // Named files: one not in the history then says so.
    const auto named =
        runFsnap({"--list", "--at", "2020-06-11 00:00", shownPath("d/later.txt"), shownPath("d/edited.txt")});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(named.out, shownPath("d/later.txt") + ": not in the history at 2020-06-11 00:00:00\n" +
                             "2020-06-10 10:00:00  3  " + edited1_ + "\n");
}

// Every form of WHEN that needs no clock, a snapshot exactly at WHEN, and a
// moment before the first snapshot.
TEST_F(FolderAsItWas, EveryFormOfWhen) {
    const struct {
        const char* when;
        std::string listed;  // the snapshot of d/edited.txt at WHEN, or empty for none
    } cases[] = {
        {"2020-06-12 10:00:00", edited2_},  // exactly at WHEN
        {"2020-06-12 09:59:59", edited1_},
        {"2020-06-12T10:00", edited2_},
        {"2020-06-12", edited2_},  // the end of that day
        {"2020-06-11", edited1_},
        {"63.06.12.10.00.00", edited2_},  // a stamp
        {"63.06.12.09.59.59", edited1_},
        {"2020-06-10 09:59:59", ""},  // before the first snapshot
        {"2019-01-01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const auto list = runFsnap({"--list", "--at", c.when, shownPath("d/edited.txt")});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        if (c.listed.empty())
            EXPECT_NE(list.out.find(": not in the history at "), std::string::npos) << list.out;
        else
            EXPECT_NE(list.out.find("  " + c.listed + "\n"), std::string::npos) << list.out;
    }
}

// Spans and times of day count back from now: the clock stands at
// 2020-06-12 10:00:30.
TEST_F(FolderAsItWas, SpansAndTimesOfDayCountFromNow) {
    const char* zone = std::getenv("TZ");
    const auto clock =
        test::frozenClock(test::secondsAt("2020-06-12 10:00:30"), zone != nullptr ? zone : ":/etc/localtime");
    if (!clock) GTEST_SKIP() << "the clock cannot be set here (libfaketime)";
    const struct {
        const char* when;
        std::string listed;
    } cases[] = {
        {"30s", edited2_}, {"31s", edited1_},   {"1min", edited1_},  {"1h", edited1_},
        {"2d", edited1_},  {"10:00", edited2_}, {"10:01", edited1_},  // yesterday's 10:01
        {"0s", edited2_},  {"1w", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        const auto list = runFsnap({"--list", "--at", c.when, shownPath("d/edited.txt")}, {*clock});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        if (c.listed.empty())
            EXPECT_NE(list.out.find(": not in the history at "), std::string::npos) << list.out;
        else
            EXPECT_NE(list.out.find("  " + c.listed + "\n"), std::string::npos) << list.out;
    }
    // After now: a usage error that names the forms, nothing done.
    for (const char* when : {"2020-06-12 10:00:31", "2020-06-13", "63.06.12.10.00.31"}) {
        SCOPED_TRACE(when);
        const auto ahead = runFsnap({"--diff", "--at", when, shownPath("d/edited.txt")}, {*clock});
        EXPECT_EQ(ahead.exitCode, 2);
        EXPECT_EQ(ahead.out, "");
        EXPECT_NE(ahead.err.find("lies in the future (YYYY-MM-DD hh:mm[:ss], YYYY-MM-DD, hh:mm[:ss]"),
                  std::string::npos)
            << ahead.err;
    }
}

TEST_F(FolderAsItWas, UnreadableWhenIsAUsageError) {
    const test::Tree before = test::treeOf();
    const auto restore = runFsnap({"--restore", "--at", "yesterday", "-r", "d"});
    EXPECT_EQ(restore.exitCode, 1);
    EXPECT_EQ(restore.out, "");
    EXPECT_NE(restore.err.find("'yesterday' is not a time (YYYY-MM-DD hh:mm[:ss]"), std::string::npos)
        << restore.err;
    EXPECT_EQ(test::treeOf(), before);
}

// Without -r a folder is refused, as everywhere, and nothing changes; so is
// a name with neither a file nor a history.
TEST_F(FolderAsItWas, AFolderWithoutRecursiveIsRefused) {
    const test::Tree before = test::treeOf();
    const struct {
        const char* action;
        int status;
    } cases[] = {{"--list", 1}, {"--diff", 2}, {"--restore", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const auto run = runFsnap({c.action, "--at", "2020-06-11", "d"});
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("--recursive takes the files in it"), std::string::npos) << run.err;
        const auto nothing = runFsnap({c.action, "--at", "2020-06-11", "nothing.txt"});
        EXPECT_EQ(nothing.exitCode, c.status);
        EXPECT_EQ(nothing.out, "");
        EXPECT_NE(nothing.err.find("'nothing.txt'"), std::string::npos) << nothing.err;
    }
    EXPECT_EQ(test::treeOf(), before);
}

TEST_F(FolderAsItWas, DiffIsAsDiffR) {
    const auto diff = runFsnap({"--diff", "--at", "2020-06-11 00:00", "-r", "d"});
    EXPECT_EQ(diff.exitCode, 1) << diff.err;
    EXPECT_NE(diff.out.find("--- " + edited1_ + "\t"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("+++ " + shownPath("d/edited.txt") + "\t"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("@@ -1 +1 @@\n-e1\n+bad\n"), std::string::npos) << diff.out;
    const std::string tail = "Only in 2020-06-11 00:00:00: " + shownPath("d/gone.txt") + "\n" +
                             "Only now: " + shownPath("d/later.txt") + "\n" +
                             "Only now: " + shownPath("d/new.txt") + "\n";
    ASSERT_GE(diff.out.size(), tail.size());
    EXPECT_EQ(diff.out.substr(diff.out.size() - tail.size()), tail);

    // Two moments: the snapshots then against each other.
    const auto between = runFsnap({"--diff", "--at", "2020-06-11", "--at", "2020-06-13", "-r", "d"});
    EXPECT_EQ(between.exitCode, 1) << between.err;
    EXPECT_NE(between.out.find("--- " + edited1_ + "\t"), std::string::npos) << between.out;
    EXPECT_NE(between.out.find("+++ " + edited2_ + "\t"), std::string::npos) << between.out;
    EXPECT_NE(between.out.find("@@ -1 +1 @@\n-e1\n+e2\n"), std::string::npos) << between.out;
    EXPECT_NE(between.out.find("Only in 2020-06-13 23:59:59: " + shownPath("d/later.txt") + "\n"),
              std::string::npos)
        << between.out;
    EXPECT_EQ(between.out.find("gone.txt"), std::string::npos) << between.out;

    // Nothing differs between two moments in one stretch without snapshots.
    const auto same = runFsnap({"--diff", "--at", "2020-06-10 12:00", "--at", "2020-06-11", "-r", "d"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(same.out, "");
}

TEST_F(FolderAsItWas, DryRunChangesNothing) {
    const test::Tree before = test::treeOf();
    const auto dry = runFsnap({"--restore", "--at", "2020-06-11 00:00", "-r", "d", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out,
              "would restore " + shownPath("d/edited.txt") + " from " + edited1_ + "\n" + "would restore " +
                  shownPath("d/gone.txt") + " from " + gone_ + "\n" + shownPath("d/later.txt") +
                  ": not in the history at 2020-06-11 00:00:00; left as it is\n" + shownPath("d/new.txt") +
                  ": not in the history at 2020-06-11 00:00:00; left as it is\n");
    EXPECT_EQ(test::treeOf(), before);
}

TEST_F(FolderAsItWas, RestorePutsTheFolderBackAndLosesNothing) {
    const test::Tree before = test::treeOf();
    const auto restore = runFsnap({"--restore", "--at", "2020-06-11 00:00", "-r", "d"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_NE(restore.out.find("restored " + shownPath("d/edited.txt") + " from " + edited1_ + "; "),
              std::string::npos)
        << restore.out;
    EXPECT_NE(
        restore.out.find("restored " + shownPath("d/gone.txt") + " from " + gone_ + "; it did not exist"),
        std::string::npos)
        << restore.out;
    EXPECT_EQ(restore.out.find("kept.txt"), std::string::npos) << restore.out;
    EXPECT_EQ(test::readFile("d/edited.txt"), "e1\n");
    EXPECT_EQ(test::readFile("d/gone.txt"), "g1\n");
    EXPECT_EQ(test::readFile("d/kept.txt"), "k1\n");
    EXPECT_EQ(test::readFile("d/later.txt"), "l1\n");
    EXPECT_EQ(test::readFile("d/new.txt"), "n\n");

    // Every content the folder held before is still in it, as a file or a
    // snapshot: nothing was lost, nothing deleted.
    const test::Tree after = test::treeOf();
    for (const auto& [path, what] : before) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(after.count(path) == 1) << "gone";
        if (what.rfind("file:", 0) != 0) continue;
        bool found = false;
        for (const auto& [otherPath, otherWhat] : after) found = found || otherWhat == what;
        EXPECT_TRUE(found) << "content lost: " << what;
    }

    // Again: everything holds its bytes already, nothing is printed but the
    // files not in the history then.
    const auto again = runFsnap({"--restore", "--at", "2020-06-11 00:00", "-r", "d"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out,
              shownPath("d/later.txt") + ": not in the history at 2020-06-11 00:00:00; left as it is\n" +
                  shownPath("d/new.txt") + ": not in the history at 2020-06-11 00:00:00; left as it is\n");
}

TEST_F(FolderAsItWas, StatusNamesWhatIsNotProtected) {
    const auto status = runFsnap({"--status", "-r", "d"});
    EXPECT_EQ(status.exitCode, 1) << status.err;
    EXPECT_EQ(status.out, "M " + shownPath("d/edited.txt") + "\n" + "D " + shownPath("d/gone.txt") + "\n" +
                              "? " + shownPath("d/new.txt") + "\n");
    const auto one = runFsnap({"--status", shownPath("d/kept.txt"), shownPath("d/new.txt")});
    EXPECT_EQ(one.exitCode, 1) << one.err;
    EXPECT_EQ(one.out, "? " + shownPath("d/new.txt") + "\n");
    const auto missing = runFsnap({"--status", "nothing.txt"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("fsnap: cannot check 'nothing.txt': "), std::string::npos) << missing.err;
}

class Status : public testing::Test {
protected:
    test::ScopedTempDir dir_;
};

TEST_F(Status, AProtectedFolderPrintsNothing) {
    std::filesystem::create_directories("p/sub");
    test::writeFile("p/a.txt", "a\n");
    test::writeFile("p/sub/b.txt", "b\n");
    const auto take = runFsnap({"-r", "p"});
    ASSERT_EQ(take.exitCode, 0) << take.err;
    const auto status = runFsnap({"--status", "-r", "p"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_EQ(status.out, "");
    // A change of the same size is seen.
    test::writeFile("p/sub/b.txt", "c\n");
    const auto changed = runFsnap({"--status", "-r", "p"});
    EXPECT_EQ(changed.exitCode, 1) << changed.err;
    EXPECT_EQ(changed.out, "M " + shownPath("p/sub/b.txt") + "\n");
}

// A size bound weighs every history under the folder together, deleted
// files' included, the oldest going first; each history's newest stays.
TEST_F(Status, PruneBySizeAcrossAFolder) {
    std::filesystem::create_directory("s");
    const std::string bytes(500, 'x');
    const std::string a1 = test::plantSnapshot("s/a.txt", "2020-06-01 10:00:00", bytes);
    const std::string b1 = test::plantSnapshot("s/b.txt", "2020-06-02 10:00:00", bytes);  // b.txt is gone
    const std::string a2 = test::plantSnapshot("s/a.txt", "2020-06-03 10:00:00", bytes);
    const std::string a3 = test::plantSnapshot("s/a.txt", "2020-06-05 10:00:00", bytes);
    const std::string c1 = test::plantSnapshot("s/c.txt", "2020-06-04 10:00:00", bytes);
    test::writeFile("s/a.txt", bytes);
    test::writeFile("s/c.txt", bytes);
    // 2500 bytes, 2048 to fit: a1, the oldest across the folder, goes.
    const test::Tree before = test::treeOf();
    const auto dry = runFsnap({"--prune", "1000,2KiB", "-r", "s", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out, "would remove " + a1 + "\n");
    EXPECT_EQ(test::treeOf(), before);
    const auto prune = runFsnap({"--prune", "2KiB", "-r", "s"});
    EXPECT_EQ(prune.exitCode, 0) << prune.err;
    EXPECT_EQ(prune.out, "removed " + a1 + "\n");
    // 1024 to fit: a2 goes; then only newest snapshots are left (b1 of the
    // deleted b.txt among them), which stay though they add up to more.
    const auto tight = runFsnap({"--prune", "1KiB", "-r", "s"});
    EXPECT_EQ(tight.exitCode, 0) << tight.err;
    EXPECT_EQ(tight.out, "removed " + a2 + "\n");
    for (const auto& path : {a3, b1, c1})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path))) << path;
}

}  // namespace
}  // namespace fsnap
