// SPDX-License-Identifier: MIT
// Who may read a snapshot on POSIX systems: the source's read and write
// bits, narrowed by the umask, on the snapshot and on its pending file from
// the moment it exists (strace holds fsnap in the middle of the copy to look
// at it), so that what the source keeps private stays private.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "pending_file_posix.hpp"
#include "permissions_posix.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::bigSize;
using test::describe;
using test::holdAt;
using test::listFolder;
using test::modeOf;
using test::octal;
using test::patternBytes;
using test::Pending;
using test::pendingFilesLeft;
using test::runFsnap;
using test::RunOptions;
using test::TracedRun;
using test::writeFile;
using Names = std::vector<std::string>;

using Permissions = test::InFreshFolder;

// Execute bits are never copied.
TEST_F(Permissions, FollowTheSourceNarrowedByTheUmask) {
    for (const int umask : {022, 077}) {
        for (const unsigned mode : {0600u, 0640u, 0644u, 0755u, 0444u}) {
            const unsigned expected = mode & 0666u & ~static_cast<unsigned>(umask);
            SCOPED_TRACE("source " + octal(mode) + ", umask " + octal(static_cast<unsigned>(umask)));
            fs::remove_all("_f.txt");
            fs::remove("f.txt");
            writeFile("f.txt", "private");
            ASSERT_EQ(::chmod("f.txt", mode), 0);
            RunOptions options;
            options.umask = umask;
            const auto run = runFsnap({"f.txt"}, options);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const Names files = listFolder("_f.txt");
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(octal(modeOf("_f.txt/" + files[0])), octal(expected));
        }
    }
}

TEST_F(Permissions, PendingFileHasTheSnapshotsModeFromItsFirstMoment) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const struct {
        unsigned mode;
        int umask;
    } cases[] = {{0640, 022}, {0644, 077}, {0600, 0}};
    for (const Pending pending : test::pendingKinds()) {
        for (const auto& c : cases) {
            const unsigned expected = c.mode & 0666u & ~static_cast<unsigned>(c.umask);
            SCOPED_TRACE(std::string(describe(pending)) + ", source " + octal(c.mode) + ", umask " +
                         octal(static_cast<unsigned>(c.umask)));
            fs::remove_all("_big.bin");
            fs::create_directory("_big.bin");
            writeFile("big.bin", patternBytes(bigSize));
            ASSERT_EQ(::chmod("big.bin", c.mode), 0);
            auto options = test::optionsFor(pending, {"big.bin"}, "_big.bin");
            options.umask = c.umask;
            const auto hold = holdAt("copy_file_range");
            options.strace.insert(options.strace.end(), hold.begin(), hold.end());

            TracedRun run({"big.bin"}, options);
            ASSERT_TRUE(run.waitUntilHeld()) << run.log();
            // The open that made it asked for the mode; the file has it.
            const std::string log = run.log();
            EXPECT_NE(
                log.find(pending == Pending::unnamed ? "O_TMPFILE, " + octal(c.mode & 0666u) + ")"
                                                     : "O_EXCL|O_CLOEXEC, " + octal(c.mode & 0666u) + ")"),
                std::string::npos)
                << log;
            struct stat state {};
            ASSERT_TRUE(test::pendingFileState(run.pid(), "_big.bin", state));
            EXPECT_EQ(octal(state.st_mode & 07777), octal(expected));
            EXPECT_EQ(pendingFilesLeft().size(), pending == Pending::named ? 1u : 0u);
            run.resume();
            const auto result = run.finish();
            EXPECT_EQ(result.exitCode, 0) << result.err;
            const Names files = listFolder("_big.bin");
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(octal(modeOf("_big.bin/" + files[0])), octal(expected));
        }
    }
}

}  // namespace
}  // namespace fsnap
