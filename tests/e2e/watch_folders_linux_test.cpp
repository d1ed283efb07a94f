// SPDX-License-Identifier: MIT
// --watch over a folder when the kernel's limit of inotify watches is
// reached (strace makes inotify_add_watch fail as the limit does): one line
// says how many folders are not watched and which setting raises the limit,
// and the rest of the tree is watched and snapshotted.
#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "scoped_temp_dir.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

class WatchFoldersLimit : public test::InFreshFolder {};

TEST_F(WatchFoldersLimit, OneLineSaysHowManyFoldersAreNotWatched) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    for (const char* folder : {"notes/a", "notes/b", "notes/c"}) fs::create_directories(folder);
    writeFile("notes/top.txt", "top");
    writeFile("notes/c/deep.txt", "deep");
    test::TracedOptions options;
    // The first two watches (notes and notes/a) are given, then none; the
    // wait for changes holds fsnap once the start is done.
    options.strace = {"-e", "inject=inotify_add_watch:error=ENOSPC:when=3+"};
    const auto hold = test::holdAt("poll");
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());
    test::TracedRun run({"--watch", "--recursive", "notes"}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    run.signal(SIGTERM);
    run.resume();
    const auto result = run.finish();
    EXPECT_EQ(result.err,
              "fsnap: cannot watch 2 folders under 'notes': the system's limit of watches is reached "
              "(raise fs.inotify.max_user_watches); the others are watched\n");
    // Every file was looked at and snapshotted all the same.
    EXPECT_EQ(test::listFolder("notes/_top.txt").size(), 1u);
    EXPECT_EQ(test::listFolder("notes/c/_deep.txt").size(), 1u);
}

}  // namespace
}  // namespace fsnap
