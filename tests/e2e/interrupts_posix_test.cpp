// SPDX-License-Identifier: MIT
// Interrupts and kills in the middle of a copy on POSIX systems: Ctrl+C,
// SIGTERM and SIGHUP leave nothing behind and end fsnap by that signal; an
// ignored SIGHUP stays ignored; SIGKILL leaves no file where the file
// system takes unnamed files. strace holds fsnap inside the copy, so the
// signal always arrives there.
#include <signal.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "mounts_posix.hpp"
#include "pending_file_posix.hpp"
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
using test::patternBytes;
using test::Pending;
using test::pendingFilesLeft;
using test::readFile;
using test::runFsnap;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;
using Names = std::vector<std::string>;

using Interrupts = test::InFreshFolder;

// Ctrl+C, SIGTERM or SIGHUP in the middle of a copy: the pending file goes,
// no snapshot name is taken, a snapshot folder made for this first snapshot
// goes too, and fsnap ends by that very signal.
TEST_F(Interrupts, InterruptInTheMiddleOfACopyLeavesNothing) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    const std::string earlier = "_big.bin/" + test::pastStamp + "_big.bin";
    for (const bool firstSnapshot : {false, true}) {
        for (const Pending pending : test::pendingKinds()) {
            for (const auto& sig : signals) {
                SCOPED_TRACE(std::string(describe(pending)) + ", " + sig.name +
                             (firstSnapshot ? ", first snapshot" : ", folder with an earlier snapshot"));
                fs::remove_all("_big.bin");
                if (!firstSnapshot) {
                    fs::create_directory("_big.bin");
                    writeFile(earlier, "the earlier snapshot");
                }
                writeFile("big.bin", patternBytes(bigSize));
                auto options = test::optionsFor(pending, {"big.bin"}, "_big.bin");
                const auto hold = holdAt("copy_file_range", 2);
                options.strace.insert(options.strace.end(), hold.begin(), hold.end());

                TracedRun run({"big.bin"}, options);
                ASSERT_TRUE(run.waitUntilHeld()) << run.log();
                // The named pending file is there to be removed; the unnamed
                // one has no name to leave behind.
                EXPECT_EQ(pendingFilesLeft().size(), pending == Pending::named ? 1u : 0u);
                run.signal(sig.number);
                run.resume();
                const auto result = run.finish();

                EXPECT_EQ(result.signal, sig.number) << result.err;
                EXPECT_NE(run.log().find(std::string("+++ killed by ") + sig.name), std::string::npos)
                    << run.log();
                if (firstSnapshot) {
                    EXPECT_FALSE(fs::exists("_big.bin"));
                } else {
                    EXPECT_EQ(listFolder("_big.bin"), Names{test::pastStamp + "_big.bin"});
                    EXPECT_EQ(readFile(earlier), "the earlier snapshot");
                }
                EXPECT_EQ(pendingFilesLeft(), Names{});
            }
        }
    }
}

// A signal ignored by whoever started fsnap (nohup ignores SIGHUP) stays
// ignored: the snapshot is taken in full.
TEST_F(Interrupts, IgnoredHangUpDoesNotStopTheRun) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string bytes = patternBytes(bigSize);
    writeFile("big.bin", bytes);
    TracedOptions options;
    options.strace = holdAt("copy_file_range", 2);
    options.ignored = {SIGHUP};

    TracedRun run({"big.bin"}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    run.signal(SIGHUP);
    run.resume();
    const auto result = run.finish();

    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    test::expectOneSnapshot("big.bin", bytes);
}

// SIGKILL, which nothing can catch, in the middle of a copy: on file systems
// that take unnamed files nothing at all is left, not even a hidden file.
TEST_F(Interrupts, KilledInTheMiddleOfACopyLeavesNoFile) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    struct Place {
        const char* title;
        std::string folder;  // where the file and its snapshots live
    };
    std::vector<Place> places = {{"the test's own folder", "here"}};
    fs::create_directory("here");
    fs::create_directory("tmpfs");
    test::TmpfsMount tmpfs("tmpfs", "64m");
    if (tmpfs.mounted()) places.push_back({"tmpfs", "tmpfs"});
    test::XfsMount xfs;
    if (xfs.mount("xfs", false).empty()) places.push_back({"xfs", "xfs"});
    std::string tested;
    for (const auto& place : places) {
        SCOPED_TRACE(place.title);
        // Where only a named file can be made, a kill leaves it behind.
        if (!test::takesUnnamedFiles(place.folder)) {
            std::cout << "[ note     ] " << place.title << " refuses unnamed files: not tested\n";
            continue;
        }
        tested += std::string(tested.empty() ? "" : ", ") + place.title;
        const auto previous = fs::current_path();
        fs::current_path(place.folder);
        fs::create_directory("_big.bin");
        const std::string earlier = "_big.bin/" + test::pastStamp + "_big.bin";
        writeFile(earlier, "the earlier snapshot");
        writeFile("big.bin", patternBytes(bigSize));
        TracedOptions options;
        options.strace = {"-e", "trace=openat,copy_file_range"};
        const auto hold = holdAt("copy_file_range", 2);
        options.strace.insert(options.strace.end(), hold.begin(), hold.end());
        {
            TracedRun run({"big.bin"}, options);
            EXPECT_TRUE(run.waitUntilHeld()) << run.log();
            run.signal(SIGKILL);
            const auto result = run.finish();
            EXPECT_EQ(result.signal, SIGKILL);
            EXPECT_NE(run.log().find("O_TMPFILE"), std::string::npos) << run.log();
        }
        EXPECT_EQ(listFolder("_big.bin"), Names{test::pastStamp + "_big.bin"});
        EXPECT_EQ(pendingFilesLeft(), Names{});

        // Nothing stands in the way of the next run.
        const auto rerun = runFsnap({"big.bin"});
        EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
        EXPECT_EQ(listFolder("_big.bin").size(), 2u);
        fs::current_path(previous);
    }
    std::cout << "[ tested   ] " << tested << "\n";
}

// Where the pending file has a name (forced here as on a file system
// without unnamed files), a killed run leaves it behind. The next run that
// writes into the folder removes it, but never the one a live run is
// writing: that run is held in the middle of its copy, its file dated an
// hour back like the other, so that only its lock tells them apart. The
// killed run, too, passed the live one's file by when it started.
TEST_F(Interrupts, TheNextRunRemovesWhatAKilledRunLeft) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    writeFile("big.bin", patternBytes(bigSize));
    fs::create_directory("_big.bin");
    writeFile("_big.bin/" + test::pastStamp + "_big.bin", "the earlier snapshot");
    // The calls of a run change with the pending files it finds: the
    // options are worked out for each run as the folder then is.
    const auto heldOptions = [] {
        TracedOptions options = test::optionsFor(Pending::named, {"big.bin"}, "_big.bin");
        const auto hold = holdAt("copy_file_range", 2);
        options.strace.insert(options.strace.end(), hold.begin(), hold.end());
        return options;
    };
    const long long anHourAgo = static_cast<long long>(std::time(nullptr)) - 3600;

    TracedRun live({"big.bin"}, heldOptions());
    ASSERT_TRUE(live.waitUntilHeld()) << live.log();
    const Names writing = test::hiddenFiles();
    ASSERT_EQ(writing.size(), 1u);
    test::setModifiedTime(writing.front(), anHourAgo);
    {
        TracedRun killed({"big.bin"}, heldOptions());
        ASSERT_TRUE(killed.waitUntilHeld()) << killed.log();
        killed.signal(SIGKILL);
        EXPECT_EQ(killed.finish().signal, SIGKILL);
    }
    const Names both = test::hiddenFiles();
    ASSERT_EQ(both.size(), 2u);
    for (const auto& path : both) test::setModifiedTime(path, anHourAgo);

    const auto next = runFsnap({"big.bin"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(test::hiddenFiles(), writing);

    live.resume();
    const auto result = live.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::hiddenFiles(), Names{});
    for (const auto& name : listFolder("_big.bin")) {
        if (name != test::pastStamp + "_big.bin") {
            EXPECT_EQ(readFile("_big.bin/" + name), patternBytes(bigSize));
        }
    }
}

}  // namespace
}  // namespace fsnap
