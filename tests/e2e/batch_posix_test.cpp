// SPDX-License-Identifier: MIT
// Many snapshots made durable together: a run interrupted or killed at one
// of a batch's shared syncs (held there by strace) has reported nothing and
// left no snapshot that is not whole, and the next run finds nothing in its
// way; a file that cannot be written fails alone, the rest of its batch is
// whole.
#include <sys/statfs.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "mounts_posix.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::holdAt;
using test::listFolder;
using test::pendingFilesLeft;
using test::readFile;
using test::runFsnap;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;
using Names = std::vector<std::string>;

// Whether the file system here is one whose sync of the whole file system
// fsnap shares among a batch (ext2/3/4, XFS, btrfs, F2FS).
bool sharesSyncHere() {
    struct statfs info {};
    if (::statfs(".", &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == 0xEF53 || type == 0x58465342 || type == 0x9123683E || type == 0xF2F52010;
}

class Batch : public test::InFreshFolder {
protected:
    // count files in two folders of t, none snapshotted yet.
    void plant(int count) {
        fs::remove_all("t");
        for (int i = 0; i < count; ++i) {
            const std::string folder = i % 2 == 0 ? "t/a" : "t/b";
            fs::create_directories(folder);
            const std::string path = folder + "/f" + std::to_string(i) + ".txt";
            writeFile(path, "bytes of " + path);
            files_.insert(path);
        }
    }

    // The snapshots under t, each of which must hold its file's bytes;
    // withOne counts the files that have one.
    std::size_t wholeSnapshots(std::size_t* withOne = nullptr) {
        std::size_t count = 0;
        if (withOne != nullptr) *withOne = 0;
        for (const auto& path : files_) {
            const fs::path file(path);
            const fs::path folder = file.parent_path() / ("_" + file.filename().string());
            if (!fs::exists(folder)) continue;
            std::size_t here = 0;
            for (const auto& name : listFolder(folder)) {
                if (name.starts_with(".")) continue;
                EXPECT_EQ(readFile(folder / name), readFile(file)) << (folder / name);
                ++here;
            }
            count += here;
            if (withOne != nullptr && here > 0) ++*withOne;
        }
        return count;
    }

    std::set<std::string> files_;
};

// Held at the batch's data sync, nothing is named yet; held at its sync of
// the names, every name is given but none reported. Either way an interrupt
// (whose clean-up takes the pending files and the empty folders made) or a
// kill ends the run by that signal, every snapshot present is whole, and a
// run after it takes every file with no failure. The 20 files share one
// sync of the file system where it reaches the disk. (Fewer files are
// synced each on their own, from several threads, which strace cannot
// hold as one; the next test fails one of those syncs instead.)
TEST_F(Batch, InterruptedAtASharedSyncLeavesOnlyWholeSnapshots) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    if (!sharesSyncHere()) GTEST_SKIP() << "no shared sync of the file system here";
    const struct {
        const char* title;
        int files;
        const char* call;
        int when;
        bool named;  // held after the names are given
    } holds[] = {
        {"20 files, the shared data sync", 20, "syncfs", 1, false},
        {"20 files, the shared sync of the names", 20, "syncfs", 2, true},
    };
    for (const auto& hold : holds) {
        for (const int number : {SIGINT, SIGKILL}) {
            SCOPED_TRACE(std::string(hold.title) + (number == SIGINT ? ", SIGINT" : ", SIGKILL"));
            files_.clear();
            plant(hold.files);
            TracedOptions options;
            options.strace = {"-e", std::string("trace=") + hold.call};
            const auto at = holdAt(hold.call, hold.when);
            options.strace.insert(options.strace.end(), at.begin(), at.end());
            {
                TracedRun run({"-r", "t"}, options);
                ASSERT_TRUE(run.waitUntilHeld()) << run.log();
                run.signal(number);
                run.resume();
                const auto result = run.finish();
                EXPECT_EQ(result.signal, number) << result.err;
                EXPECT_EQ(result.out, "");
            }
            const std::size_t whole = wholeSnapshots();
            EXPECT_EQ(whole, hold.named ? files_.size() : 0u);
            EXPECT_EQ(pendingFilesLeft(), Names{});
            if (number == SIGINT && !hold.named) {
                EXPECT_FALSE(fs::exists("t/a/_f0.txt"));
                EXPECT_FALSE(fs::exists("t/b/_f1.txt"));
            }
            // (A run in the same second replaces what the held run named.)
            const auto rerun = runFsnap({"-r", "t"});
            EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
            EXPECT_EQ(rerun.err, "");
            std::size_t withOne = 0;
            EXPECT_GE(wholeSnapshots(&withOne), whole);
            EXPECT_EQ(withOne, files_.size());
            EXPECT_EQ(pendingFilesLeft(), Names{});
        }
    }
}

// A disk that fills up in the middle of a batch (a tmpfs of 2 MiB, a file of
// 1.2 MiB among small ones, whose copy does not fit beside it): that file alone is reported, with nothing
// left of it; every other file of the batch has its snapshot, whole.
TEST_F(Batch, AFullDiskFailsTheFileItHitsAlone) {
    fs::create_directory("small");
    test::TmpfsMount tmpfs("small", "2m");
    if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (errno " << tmpfs.error() << ")";
    fs::current_path("small");
    plant(10);
    writeFile("t/a/f5.txt", std::string(1200 << 10, 'x'));
    files_.erase("t/a/f5.txt");
    const auto result = runFsnap({"-r", "t"});
    fs::current_path("..");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "fsnap: cannot write snapshot of 't/a/f5.txt' into 't/a/_f5.txt': No space left on device\n");
    fs::current_path("small");
    EXPECT_FALSE(fs::exists("t/a/_f5.txt"));
    std::size_t withOne = 0;
    EXPECT_EQ(wholeSnapshots(&withOne), files_.size());
    EXPECT_EQ(withOne, files_.size());
    EXPECT_EQ(pendingFilesLeft(), Names{});
    fs::current_path("..");
}

}  // namespace
}  // namespace fsnap
