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

// Saves that settle faster than one a second under --watch are each kept:
// each is captured as it settles, while the one before it waits for its
// name, and each takes the next second's name once that second has come,
// each path printed once. fsnap's clock stands still at one second, read
// from a file the test rewrites, so that every save after the first waits;
// the test makes the next save only once fsnap holds the one before in a
// pending file of its own and is back waiting for changes (a save made
// while the one before is still being copied would be taken by that copy,
// which starts again when its source changes), and moves the clock on at
// the end.
TEST_F(SameSecond, WatchKeepsEverySaveThatComesFasterThanSeconds) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string clockFile = (fs::current_path() / "clock").string();
    writeFile(clockFile, std::to_string(test::frozenTime));
    const auto clock = test::fileClock(clockFile, "UTC");
    if (!clock) GTEST_SKIP() << test::clockUnavailable;

    TracedOptions options;
    options.environment = *clock;
    options.strace = holdAt("poll");
    writeFile("n.md", "save 1");
    TracedRun run({"--watch", "--settle", "0.1", "n.md"}, options);
    // Held where it first waits for saves: the first is taken by then.
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    const std::string first = frozenStamp + "_n.md";
    EXPECT_EQ(listFolder("_n.md"), Names{first});
    run.resume();
    for (std::size_t save = 2; save <= 4; ++save) {
        writeFile("n.md", "save " + std::to_string(save));
        ASSERT_TRUE(test::comesTrue([&] {
            return test::pendingFilesOpen(run.pid(), "_n.md") == save - 1 && test::waitsInPoll(run.pid());
        })) << "save "
            << save << " was not captured";
    }
    // Their names wait for seconds that have not come.
    EXPECT_EQ(listFolder("_n.md"), Names{first});
    writeFile(clockFile, std::to_string(test::frozenTime + 10));
    ASSERT_TRUE(test::comesTrue([] { return listFolder("_n.md").size() == 4; })) << run.log();
    run.signal(SIGINT);
    const auto result = run.finish();
    const Names names = {first, "67.03.01.23.30.01_n.md", "67.03.01.23.30.02_n.md", "67.03.01.23.30.03_n.md"};
    EXPECT_EQ(listFolder("_n.md"), names);
    std::string printed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        printed += "_n.md/" + names[i] + "\n";
        EXPECT_EQ(readFile("_n.md/" + names[i]), "save " + std::to_string(i + 1));
    }
    EXPECT_EQ(result.out, printed) << result.err;
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace fsnap
