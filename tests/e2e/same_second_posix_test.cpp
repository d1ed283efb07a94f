// SPDX-License-Identifier: MIT
// The same-second rule at its edge, which only a held run shows: "this
// second" counts from the second the snapshot began, the one before
// included. strace holds fsnap once its pending file exists, whose
// modification time is that beginning, and the file at the stamp's name is
// dated against it.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "pending_file_posix.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::frozenStamp;
using test::holdAt;
using test::listFolder;
using test::pendingFilesLeft;
using test::readFile;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;
using Names = std::vector<std::string>;

using SameSecond = test::InFreshFolder;

TEST_F(SameSecond, CountsFromTheSecondBeforeTheSnapshotBegan) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    // A clock that stands still makes the stamp known; a name it finds taken
    // never comes free.
    const auto clock = test::frozenClock(test::frozenTime, "UTC");
    if (!clock) GTEST_SKIP() << test::clockUnavailable;
    const struct {
        const char* title;
        long long secondsBefore;  // the planted file's time, before the snapshot began
        bool replaced;
    } cases[] = {
        {"the second before the snapshot began", 1, true},
        {"two seconds before", 2, false},
    };
    writeFile("f.txt", "new bytes");
    fs::create_directory("_f.txt");
    // fsnap stops once the call that makes its pending file, of either kind,
    // is done: the file is dated and not yet written to.
    const auto calls = test::callsInRun({"f.txt"}, "_f.txt", *clock);
    const test::Call made =
        test::callAt(calls, test::firstCallWith(calls, {" openat(", "O_RDWR"}, {"= -1", "\"/"}));
    ASSERT_EQ(made.syscall, "openat");
    const std::string planted = "_f.txt/" + frozenStamp + "_f.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all("_f.txt");
        fs::create_directory("_f.txt");
        writeFile(planted, "planted");
        TracedOptions options;
        options.environment = *clock;
        options.strace = {"-e", "trace=openat"};
        const auto hold = holdAt("openat", made.number);
        options.strace.insert(options.strace.end(), hold.begin(), hold.end());

        TracedRun run({"f.txt"}, options);
        ASSERT_TRUE(run.waitUntilHeld()) << run.log();
        struct stat pending {};
        ASSERT_TRUE(test::pendingFileState(run.pid(), "_f.txt", pending)) << run.log();
        test::setModificationTime(planted, pending.st_mtim.tv_sec - c.secondsBefore);
        run.resume();
        const auto result = run.finish();

        if (c.replaced) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(listFolder("_f.txt"), Names{frozenStamp + "_f.txt"});
            EXPECT_EQ(readFile(planted), "new bytes");
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err,
                      "fsnap: cannot snapshot 'f.txt': older snapshots hold the snapshot names of the next "
                      "seconds\n");
            EXPECT_EQ(listFolder("_f.txt"), Names{frozenStamp + "_f.txt"});
            EXPECT_EQ(readFile(planted), "planted");
        }
        EXPECT_EQ(pendingFilesLeft(), Names{});
    }
}

// Two saves that settle within one second under --watch are both kept: the
// second takes the next second's name, waiting for that second to come, and
// each path is printed once. fsnap's clock stands still at one second, read
// from a file the test rewrites; strace holds fsnap where it waits for saves
// (the first snapshot is taken by then) and where it waits for the next
// second, and only then does the test move the clock on; the second path's
// write is the last step before the interrupt.
TEST_F(SameSecond, WatchKeepsTwoSavesOfOneSecond) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string clockFile = (fs::current_path() / "clock").string();
    writeFile(clockFile, std::to_string(test::frozenTime));
    const auto clock = test::fileClock(clockFile, "UTC");
    if (!clock) GTEST_SKIP() << test::clockUnavailable;

    TracedOptions options;
    options.environment = *clock;
    // Each path goes out in a write of its own, the only writes --watch
    // makes; the clock's library writes before fsnap starts, as many times
    // as before --version's line.
    int startWrites = 0;
    {
        options.strace = {"-e", "trace=write"};
        TracedRun version({"--version"}, options);
        version.finish();
        const std::string log = version.log();
        startWrites = test::countLines(log.substr(0, log.find("write(1, \"fsnap ")), "write(");
    }
    writeFile("n.md", "first save");
    options.strace.clear();
    // The second path's write is the last step before the interrupt.
    for (const auto& hold : {holdAt("poll"), holdAt("clock_nanosleep"), holdAt("write", startWrites + 2)})
        options.strace.insert(options.strace.end(), hold.begin(), hold.end());
    TracedRun run({"--watch", "--settle", "0.1", "n.md"}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    const std::string first = frozenStamp + "_n.md";
    EXPECT_EQ(listFolder("_n.md"), Names{first});
    writeFile("n.md", "second save");
    run.resume();
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    // Its name is taken by the first save's snapshot, which stays.
    EXPECT_EQ(listFolder("_n.md"), Names{first});
    writeFile(clockFile, std::to_string(test::frozenTime + 1));
    run.resume();
    const std::string second = "67.03.01.23.30.01_n.md";
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    run.signal(SIGINT);
    run.resume();
    const auto result = run.finish();
    EXPECT_EQ(result.out, "_n.md/" + first + "\n_n.md/" + second + "\n") << result.err;
    EXPECT_EQ(listFolder("_n.md"), (Names{first, second}));
    EXPECT_EQ(readFile("_n.md/" + first), "first save");
    EXPECT_EQ(readFile("_n.md/" + second), "second save");
}

}  // namespace
}  // namespace fsnap
