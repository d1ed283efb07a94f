// SPDX-License-Identifier: MIT
// Two fsnap processes at once over one history lose nothing: two prunes, a
// --restore while --watch runs, and a scheduled --changed --keep beside
// --watch. strace holds one process at a chosen system call while the
// other runs; where both must fall in one second, their clock stands still
// at a second read from a file that the test moves on.
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "pending_file_posix.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::holdAt;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;
using Names = std::vector<std::string>;

class TwoRuns : public test::InFreshFolder {
protected:
    void SetUp() override {
        if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    }

    // The environment of a clock that stands still at the second written in
    // the file clock (frozenTime to begin with), in UTC.
    std::optional<std::map<std::string, std::string>> fileClock() {
        clockFile_ = (fs::current_path() / "clock").string();
        writeFile(clockFile_, std::to_string(test::frozenTime));
        return test::fileClock(clockFile_, "UTC");
    }

    // Moves the clock on to the next second.
    void nextSecond() { writeFile(clockFile_, std::to_string(test::frozenTime + 1)); }

    // The bytes of each of name's snapshots, oldest name first.
    static Names versions(const std::string& name) {
        Names bytes;
        for (const auto& file : listFolder("_" + name)) bytes.push_back(readFile("_" + name + "/" + file));
        return bytes;
    }

    std::string clockFile_;
};

// The clock's two seconds; every planted snapshot is older.
const std::string second0 = test::frozenStamp;
const std::string second1 = "67.03.01.23.30.01";

// Two prunes of one history: the first is held just after its first
// removal while the second removes the rest; the first then finds them gone,
// which is what it asked for, and says nothing of it.
TEST_F(TwoRuns, TwoPrunesOfOneHistory) {
    writeFile("f.txt", "now");
    std::vector<std::string> planted;
    for (const char* moment : {"2024-03-04 10:00:00", "2024-03-04 11:00:00", "2024-03-04 12:00:00",
                               "2024-03-04 13:00:00", "2024-03-04 14:00:00"})
        planted.push_back(test::plantSnapshot("f.txt", moment));
    TracedOptions options;
    options.strace = holdAt("unlinkat");
    TracedRun first({"--prune", "1", "f.txt"}, options);
    ASSERT_TRUE(first.waitUntilHeld()) << first.log();

    const auto second = runFsnap({"--prune", "1", "f.txt"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, "");

    first.resume();
    const auto result = first.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test::snapshotsOf("f.txt"), Names{planted.back()});
}

// Work saved, then --watch's snapshot of it and a --restore in the same
// second: the watch snapshots the restored file too, and must not replace
// its own snapshot of the saved work, which the restore counted on as kept.
// The watch is held where it waits for saves, once its snapshot of the
// saved work is taken; the restore runs; the watch then captures what the
// restore put back, which waits for the next second's name (its pending
// file open) until the test moves the clock on.
TEST_F(TwoRuns, RestoreWhileWatchRuns) {
    const auto clock = fileClock();
    if (!clock) GTEST_SKIP() << test::clockUnavailable;
    const std::string restored = test::plantSnapshot("n.md", "2024-02-01 10:00:00", "old work");
    writeFile("n.md", "saved work");

    TracedOptions options;
    options.environment = *clock;
    options.strace = holdAt("poll");
    TracedRun watch({"--watch", "--settle", "0.1", "n.md"}, options);
    ASSERT_TRUE(watch.waitUntilHeld()) << watch.log();
    EXPECT_EQ(readFile("_n.md/" + second0 + "_n.md"), "saved work");

    test::RunOptions restoreOptions;
    restoreOptions.environment = *clock;
    const auto restore = runFsnap({"--restore", restored}, restoreOptions);
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out, "restored n.md from " + restored + "; what it held was already kept in _n.md/" +
                               second0 + "_n.md\n");
    EXPECT_EQ(readFile("n.md"), "old work");

    watch.resume();
    ASSERT_TRUE(test::comesTrue([&] { return test::pendingFilesOpen(watch.pid(), "_n.md") == 1; }))
        << watch.log();
    nextSecond();
    ASSERT_TRUE(test::comesTrue([] { return listFolder("_n.md").size() == 3; })) << watch.log();
    watch.signal(SIGINT);
    watch.finish();
    EXPECT_EQ(readFile("_n.md/" + second0 + "_n.md"), "saved work");
    EXPECT_EQ(readFile("_n.md/" + second1 + "_n.md"), "old work");
    EXPECT_EQ(readFile("n.md"), "old work");
}

// A scheduled `fsnap --changed --keep 3` in the second of a --watch
// snapshot: the watch has taken its snapshot of the first save and waits
// for the next (held there); the user saves again and the scheduled run
// takes that, its name already the watch's, so it waits for the next second
// (held there while the test moves the clock on) and replaces nothing. Its
// --keep 3 removes only what the policy says.
TEST_F(TwoRuns, ScheduledChangedKeepBesideWatch) {
    const auto clock = fileClock();
    if (!clock) GTEST_SKIP() << test::clockUnavailable;
    test::plantSnapshot("n.md", "2024-02-01 10:00:00", "first");
    test::plantSnapshot("n.md", "2024-02-01 11:00:00", "second");
    writeFile("n.md", "third");

    TracedOptions watchOptions;
    watchOptions.environment = *clock;
    watchOptions.strace = holdAt("poll");
    TracedRun watch({"--watch", "--settle", "0.1", "n.md"}, watchOptions);
    ASSERT_TRUE(watch.waitUntilHeld()) << watch.log();
    EXPECT_EQ(readFile("_n.md/" + second0 + "_n.md"), "third");

    writeFile("n.md", "fourth");
    TracedOptions scheduledOptions;
    scheduledOptions.environment = *clock;
    scheduledOptions.strace = holdAt("clock_nanosleep");
    TracedRun scheduled({"--changed", "--keep", "3", "n.md"}, scheduledOptions);
    ASSERT_TRUE(scheduled.waitUntilHeld()) << scheduled.log();
    nextSecond();
    scheduled.resume();
    const auto result = scheduled.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;

    watch.signal(SIGINT);
    watch.resume();
    watch.finish();
    EXPECT_EQ(versions("n.md"), (Names{"second", "third", "fourth"}));
}

}  // namespace
}  // namespace fsnap
