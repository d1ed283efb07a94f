// SPDX-License-Identifier: MIT
// fsnap --watch on Linux, with the programs people save with (sed -i, cp, a
// shell's >, mv, vim), the signals that end it, a snapshot interrupted
// while it is being written, notifications lost to a full queue, and a
// watched folder that is removed. Waits are for fsnap's output lines or for
// fsnap held at a system call, never for a fixed time.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "pending_file_posix.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"
#include "traced_run_posix.hpp"
#include "watch_steps.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectSnapshotLine;
using test::hiddenFiles;
using test::holdAt;
using test::listFolder;
using test::Pending;
using test::startWatch;
using test::TracedOptions;
using test::TracedRun;
using test::watchNewFiles;
using test::writeFile;
using Names = std::vector<std::string>;

bool installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

class WatchPosix : public testing::Test {
protected:
    test::ScopedTempDir dir_;
};

// Each program's save gives exactly one snapshot, of the bytes it saved:
// the next save, of another file, is the next line.
TEST_F(WatchPosix, ProgramsThatSaveGiveOneSnapshotEach) {
    const struct {
        const char* program;  // needed for the save, beyond the shell
        const char* command;
        const char* saved;
    } saves[] = {
        {"sed", "sed -i 's/.*/by sed -i/' a.txt", "by sed -i\n"},
        {"cp", "printf 'by cp\\n' > ../other && cp ../other a.txt", "by cp\n"},
        {"sh", "printf 'by a shell\\n' > a.txt", "by a shell\n"},
        {"sh", "printf 'appended\\n' >> a.txt", "by a shell\nappended\n"},
        {"mv", "printf 'by mv\\n' > .a.txt.new && mv -f .a.txt.new a.txt", "by mv\n"},
        {"vim", "vim -u NONE -i NONE -N -es -c '%d' -c 'call setline(1, \"by vim\")' -c wq a.txt",
         "by vim\n"},
        {"vim",
         "vim -u NONE -i NONE -N -es -c 'set backupcopy=yes' -c 'call setline(1, \"by vim in place\")' "
         "-c wq a.txt",
         "by vim in place\n"},
    };
    fs::create_directory("work");
    fs::current_path("work");
    const auto run = watchNewFiles({{"a.txt", "first\n"}, {"b.txt", "b"}});
    int marker = 0;
    for (const auto& save : saves) {
        SCOPED_TRACE(save.command);
        if (!installed(save.program)) {
            std::cout << "[ note     ] " << save.program << " is not installed; not tested: " << save.command
                      << "\n";
            continue;
        }
        shell(save.command);
        expectSnapshotLine(*run, "a.txt", save.saved);
        const std::string bytes = "marker " + std::to_string(++marker);
        writeFile("b.txt", bytes);
        expectSnapshotLine(*run, "b.txt", bytes);
    }
    EXPECT_EQ(run->kill().err, "");
    // Nothing the programs left behind (vim's swap and backup files, sed's
    // temporary file) became a snapshot.
    EXPECT_EQ(listFolder("."), (Names{"_a.txt", "_b.txt", "a.txt", "b.txt"}));
}

// Ctrl+C, SIGTERM and SIGHUP end a waiting watch by that very signal.
TEST_F(WatchPosix, SignalsEndTheWatch) {
    writeFile("a.txt", "a");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove_all("_a.txt");
        const auto run = startWatch({"a.txt"});
        expectSnapshotLine(*run, "a.txt", "a");
        run->interrupt(signal);
        const auto result = run->finish();
        EXPECT_EQ(result.signal, signal) << result.err;
        EXPECT_EQ(result.err, "");
    }
}

// Ctrl+C in the middle of a snapshot's copy: the snapshot is abandoned
// as in a single run, its pending file and its new folder removed, and the
// watch ends by the signal. Both pending files: the unnamed one, and the
// named one of a file system that refuses unnamed files.
TEST_F(WatchPosix, InterruptDuringASnapshotLeavesNothing) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    writeFile("big.bin", test::patternBytes(std::size_t{4} << 20));
    for (const Pending pending : test::pendingKinds()) {
        SCOPED_TRACE(test::describe(pending));
        // The watch's first look at the file is what --changed does.
        TracedOptions options = test::optionsFor(pending, {"--changed", "big.bin"}, "_big.bin");
        const auto hold = holdAt("copy_file_range");
        options.strace.insert(options.strace.end(), hold.begin(), hold.end());
        TracedRun run({"--watch", "big.bin"}, options);
        ASSERT_TRUE(run.waitUntilHeld()) << run.log();
        EXPECT_EQ(hiddenFiles().size(), pending == Pending::named ? 1u : 0u) << run.log();
        EXPECT_TRUE(fs::exists("_big.bin"));
        run.signal(SIGINT);
        run.resume();
        const auto result = run.finish();
        EXPECT_EQ(result.signal, SIGINT) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists("_big.bin"));
        EXPECT_EQ(hiddenFiles(), Names{});
    }
}

// A save whose notification the kernel dropped (its queue was full while
// fsnap stood still) is still snapshotted: a full queue makes fsnap look at
// every file.
TEST_F(WatchPosix, FullQueueLosesNoSave) {
    long limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 200000) GTEST_SKIP() << "the kernel's queue holds " << limit << " events";
    const auto run = watchNewFiles({{"a.txt", "a"}});
    run->stop();
    // Saves of two other files in turn (the kernel merges an event into an
    // identical one just before it) fill the queue; then a.txt is saved.
    for (long i = 0; i <= limit / 2 + 1; ++i) {
        for (const char* path : {"x", "y"}) {
            const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_NE(fd, -1);
            ::close(fd);
        }
    }
    writeFile("a.txt", "saved while the queue was full");
    run->resume();
    expectSnapshotLine(*run, "a.txt", "saved while the queue was full");
    EXPECT_EQ(run->kill().err, "");
}

// A watched folder that is removed is reported; the rest stay watched.
TEST_F(WatchPosix, RemovedFolderIsReportedAndTheRestWatched) {
    fs::create_directory("docs");
    const auto run = watchNewFiles({{"docs/a.txt", "a"}, {"b.txt", "b"}});
    fs::remove_all("docs");
    EXPECT_EQ(run->errLine(), "fsnap: cannot watch folder 'docs/' for 'docs/a.txt': " +
                                  test::failureText(test::Failure::noSuchFile));
    writeFile("b.txt", "b changed");
    expectSnapshotLine(*run, "b.txt", "b changed");
    EXPECT_EQ(run->kill().err, "");
}

}  // namespace
}  // namespace fsnap
