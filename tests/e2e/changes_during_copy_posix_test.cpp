// SPDX-License-Identifier: MIT
// What others do while fsnap copies: a source rewritten in the middle of the
// copy, even to the same size and with its modification time set back, is
// seen and copied again, and given up after three tries; a snapshot folder
// removed before the pending file is made is made again. strace holds fsnap
// at a chosen system call, so each race happens in the same order on every
// run.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "pending_file_posix.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::bigSize;
using test::countLines;
using test::holdAt;
using test::listFolder;
using test::otherBytes;
using test::patternBytes;
using test::pendingFilesLeft;
using test::readFile;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;
using Names = std::vector<std::string>;

// The modification time of path, to the nanosecond.
timespec modificationTime(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << std::strerror(errno);
    return info.st_mtim;
}

using ChangesDuringCopy = test::InFreshFolder;

// A source rewritten while its bytes are copied: the copy holds 8 MiB of the
// old bytes and the rest of the new, a state the file never had. fsnap sees
// the change, throws that copy away and copies again. Neither the size nor
// the modification time need tell: the change time still does.
TEST_F(ChangesDuringCopy, SourceRewrittenOnceIsCopiedAgain) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const struct {
        const char* title;
        std::size_t size;  // of the rewritten source
        bool timeSetBack;  // its modification time then set back to what it was
    } cases[] = {
        {"to another size", bigSize + 3, false},
        {"to the same size", bigSize, false},
        {"to the same size, the modification time set back", bigSize, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all("_big.bin");
        writeFile("big.bin", patternBytes(bigSize));
        const timespec written = modificationTime("big.bin");
        TracedOptions options;
        options.strace = {"-e", "trace=ioctl,copy_file_range"};
        const auto hold = holdAt("copy_file_range", 2);
        options.strace.insert(options.strace.end(), hold.begin(), hold.end());

        TracedRun run({"big.bin"}, options);
        ASSERT_TRUE(run.waitUntilHeld()) << run.log();
        const std::string rewritten = otherBytes(c.size);
        writeFile("big.bin", rewritten);
        if (c.timeSetBack) {
            const timespec times[2] = {{0, UTIME_OMIT}, written};
            ASSERT_EQ(::utimensat(AT_FDCWD, "big.bin", times, 0), 0) << std::strerror(errno);
            const timespec now = modificationTime("big.bin");
            ASSERT_TRUE(now.tv_sec == written.tv_sec && now.tv_nsec == written.tv_nsec);
        }
        run.resume();
        const auto result = run.finish();

        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        test::expectOneSnapshot("big.bin", rewritten);
        // One clone attempt starts each copy: two copies in all.
        EXPECT_EQ(countLines(run.log(), "FICLONE"), 2) << run.log();
        EXPECT_EQ(pendingFilesLeft(), Names{});
    }
}

// Rewritten during every attempt: after three copies fsnap gives up, and
// nothing new is left under any name; the earlier snapshot stays.
TEST_F(ChangesDuringCopy, SourceRewrittenOnEveryAttemptFails) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    writeFile("big.bin", patternBytes(bigSize));
    fs::create_directory("_big.bin");
    const std::string earlier = "_big.bin/" + test::pastStamp + "_big.bin";
    writeFile(earlier, "the earlier snapshot");
    TracedOptions options;
    options.strace = {"-e", "trace=ioctl,copy_file_range,linkat,rename"};
    // Every in-kernel copy call is held; at each hold the source changes.
    const auto hold = test::holdAtEvery("copy_file_range");
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());

    TracedRun run({"big.bin"}, options);
    int rewrites = 0;
    while (run.waitUntilHeld()) {
        ++rewrites;
        writeFile("big.bin",
                  (rewrites % 2 ? otherBytes : patternBytes)(bigSize + static_cast<std::size_t>(rewrites)));
        run.resume();
    }
    const auto result = run.finish();

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "fsnap: cannot snapshot 'big.bin': changed while being copied\n");
    EXPECT_EQ(countLines(run.log(), "FICLONE"), 3) << run.log();
    EXPECT_GE(rewrites, 3);
    EXPECT_EQ(listFolder("_big.bin"), Names{test::pastStamp + "_big.bin"});
    EXPECT_EQ(readFile(earlier), "the earlier snapshot");
    EXPECT_EQ(countLines(run.log(), "linkat("), 0);
    EXPECT_EQ(countLines(run.log(), "rename("), 0);
    EXPECT_EQ(pendingFilesLeft(), Names{});
}

// Two runs snapshot one file: one finds the folder the other has just made,
// and the other, failing, takes it away again before the first has made its
// pending file there. The folder is made again and the snapshot taken, by a
// run that made the folder itself as much as by one that found it.
TEST_F(ChangesDuringCopy, SnapshotFolderRemovedBeforeThePendingFileIsMadeAgain) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    writeFile("f.txt", "bytes");
    for (const bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "the folder found there" : "the folder made by this run");
        fs::remove_all("_f.txt");
        if (folderThere) fs::create_directory("_f.txt");
        // fsnap stops once the call before its first attempt at a pending
        // file (an unnamed one, whichever kind the file system takes) is done.
        const auto calls = test::callsInRun({"f.txt"}, "_f.txt");
        const std::size_t pendingOpen = test::firstCallWith(calls, {" openat(", "O_TMPFILE"});
        ASSERT_GT(pendingOpen, 0u);
        ASSERT_LT(pendingOpen, calls.size());
        const test::Call before = test::callAt(calls, pendingOpen - 1);
        TracedOptions options;
        options.strace = {"-e", "trace=openat," + before.syscall};
        const auto hold = holdAt(before.syscall, before.number);
        options.strace.insert(options.strace.end(), hold.begin(), hold.end());

        TracedRun run({"f.txt"}, options);
        ASSERT_TRUE(run.waitUntilHeld()) << run.log();
        ASSERT_EQ(countLines(run.log(), "O_TMPFILE"), 0) << run.log();
        ASSERT_TRUE(fs::is_directory("_f.txt"));
        fs::remove("_f.txt");
        run.resume();
        const auto result = run.finish();

        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        test::expectOneSnapshot("f.txt", "bytes");
        EXPECT_EQ(pendingFilesLeft(), Names{});
    }
}

}  // namespace
}  // namespace fsnap
