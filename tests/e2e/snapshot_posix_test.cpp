// SPDX-License-Identifier: MIT
// What a snapshot keeps and leaves on POSIX systems, driven from outside: the
// source's permissions, a source rewritten while it is copied, interrupts and
// kills in the middle of a copy, and snapshot names that clash across
// moments. strace holds fsnap at a chosen system call, so each race happens
// in the same order on every run; libfaketime sets the clock.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults.hpp"
#include "mounts_posix.hpp"
#include "pending_posix.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::countLines;
using test::hiddenFiles;
using test::holdAt;
using test::listFolder;
using test::patternBytes;
using test::Pending;
using test::pendingKinds;
using test::readFile;
using test::runFsnap;
using test::RunOptions;
using test::takesUnnamedFiles;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;
using Names = std::vector<std::string>;

// Large enough for three in-kernel copy calls of 8 MiB, so that a hold at
// the second one stands in the middle of the copy.
constexpr std::size_t bigSize = 20u << 20;

// Bytes that differ from patternBytes at every position.
std::string otherBytes(std::size_t size) {
    std::string bytes = patternBytes(size);
    for (char& c : bytes) c = static_cast<char>(~c);
    return bytes;
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 07777 + 1;
    return info.st_mode & 07777;
}

void setModificationTime(const std::string& path, long long unixTime) {
    const timeval times[2] = {{static_cast<time_t>(unixTime), 0}, {static_cast<time_t>(unixTime), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << std::strerror(errno);
}

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// The mode of the file fsnap (process pid) has open in the snapshot folder:
// its pending file, named or not.
unsigned pendingFileMode(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const std::string inFolder = (fs::current_path() / folder).string() + "/";
    for (const auto& entry : fs::directory_iterator(fds)) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (!ec && target.starts_with(inFolder)) return modeOf(entry.path().string());
    }
    return 07777 + 1;
}

class SnapshotRun : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = test::straceUnavailable(); !why.empty()) skip_ = why;
    }

    // Options for a run whose pending file is made as pending says. A
    // named one is forced as a file system that refuses O_TMPFILE would:
    // strace fails that one open with EOPNOTSUPP. Which open it is, counted
    // among all of fsnap's opens, comes from a first run of the same
    // command in the same state, whose snapshot is then removed again.
    TracedOptions optionsFor(Pending pending, const std::vector<std::string>& args,
                             const std::string& folder) {
        TracedOptions options;
        options.strace = {"-e", "trace=openat,ioctl,copy_file_range,linkat,rename,unlink"};
        if (pending == Pending::unnamed) return options;
        const Names before = listFolder(folder);
        TracedOptions probeOptions;
        probeOptions.strace = {"-e", "trace=openat"};
        TracedRun probe(args, probeOptions);
        const auto result = probe.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string log = probe.log();
        const std::size_t at = log.find("O_TMPFILE");
        EXPECT_NE(at, std::string::npos) << "fsnap made no unnamed file here:\n" << log;
        // The lines up to that flag, its own line included.
        const int index = countLines(log.substr(0, at), "openat(");
        for (const auto& name : listFolder(folder))
            if (std::find(before.begin(), before.end(), name) == before.end())
                fs::remove(fs::path(folder) / name);
        options.strace.insert(options.strace.end(),
                              {"-e", "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(index)});
        return options;
    }

    test::ScopedTempDir dir_;
    std::string skip_;
};

// The snapshot, and its pending file from its first moment, keep the
// source's read and write bits, narrowed by the umask: what the source
// keeps private stays private. Execute bits are never copied.
TEST_F(SnapshotRun, PermissionsFollowTheSourceNarrowedByTheUmask) {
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

TEST_F(SnapshotRun, PendingFileHasTheSnapshotsModeFromItsFirstMoment) {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    const struct {
        unsigned mode;
        int umask;
    } cases[] = {{0640, 022}, {0644, 077}, {0600, 0}};
    for (const Pending pending : pendingKinds()) {
        for (const auto& c : cases) {
            const unsigned expected = c.mode & 0666u & ~static_cast<unsigned>(c.umask);
            SCOPED_TRACE(std::string(test::describe(pending)) + ", source " + octal(c.mode) + ", umask " +
                         octal(static_cast<unsigned>(c.umask)));
            fs::remove_all("_big.bin");
            fs::create_directory("_big.bin");
            writeFile("big.bin", patternBytes(bigSize));
            ASSERT_EQ(::chmod("big.bin", c.mode), 0);
            auto options = optionsFor(pending, {"big.bin"}, "_big.bin");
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
            EXPECT_EQ(octal(pendingFileMode(run.pid(), "_big.bin")), octal(expected));
            EXPECT_EQ(hiddenFiles().size(), pending == Pending::named ? 1u : 0u);
            run.resume();
            const auto result = run.finish();
            EXPECT_EQ(result.exitCode, 0) << result.err;
            const Names files = listFolder("_big.bin");
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(octal(modeOf("_big.bin/" + files[0])), octal(expected));
        }
    }
}

// A source rewritten while its bytes are copied: the copy holds 8 MiB of the
// old bytes and the rest of the new, a state the file never had. fsnap sees
// the change, throws that copy away and copies again.
TEST_F(SnapshotRun, SourceRewrittenOnceIsCopiedAgain) {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    writeFile("big.bin", patternBytes(bigSize));
    TracedOptions options;
    options.strace = {"-e", "trace=ioctl,copy_file_range"};
    const auto hold = holdAt("copy_file_range", 2);
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());

    TracedRun run({"big.bin"}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    const std::string rewritten = otherBytes(bigSize + 3);
    writeFile("big.bin", rewritten);
    run.resume();
    const auto result = run.finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    test::expectOneSnapshot("big.bin", rewritten);
    // One clone attempt starts each copy: two copies in all.
    EXPECT_EQ(countLines(run.log(), "FICLONE"), 2) << run.log();
    EXPECT_EQ(hiddenFiles(), Names{});
}

// Rewritten during every attempt: after three copies fsnap gives up, and
// nothing new is left under any name; the earlier snapshot stays.
TEST_F(SnapshotRun, SourceRewrittenOnEveryAttemptFails) {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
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
    EXPECT_EQ(hiddenFiles(), Names{});
}

// Ctrl+C, SIGTERM or SIGHUP in the middle of a copy: the pending file goes,
// no snapshot name is taken, a snapshot folder made for this first snapshot
// goes too, and fsnap ends by that very signal.
TEST_F(SnapshotRun, InterruptInTheMiddleOfACopyLeavesNothing) {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    const std::string earlier = "_big.bin/" + test::pastStamp + "_big.bin";
    for (const bool firstSnapshot : {false, true}) {
        for (const Pending pending : pendingKinds()) {
            for (const auto& sig : signals) {
                SCOPED_TRACE(std::string(test::describe(pending)) + ", " + sig.name +
                             (firstSnapshot ? ", first snapshot" : ", folder with an earlier snapshot"));
                fs::remove_all("_big.bin");
                if (!firstSnapshot) {
                    fs::create_directory("_big.bin");
                    writeFile(earlier, "the earlier snapshot");
                }
                writeFile("big.bin", patternBytes(bigSize));
                auto options = optionsFor(pending, {"big.bin"}, "_big.bin");
                // The probe run above made the folder; this run must make it.
                if (firstSnapshot) fs::remove_all("_big.bin");
                const auto hold = holdAt("copy_file_range", 2);
                options.strace.insert(options.strace.end(), hold.begin(), hold.end());

                TracedRun run({"big.bin"}, options);
                ASSERT_TRUE(run.waitUntilHeld()) << run.log();
                // The named pending file is there to be removed; the unnamed
                // one has no name to leave behind.
                EXPECT_EQ(hiddenFiles().size(), pending == Pending::named ? 1u : 0u);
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
                EXPECT_EQ(hiddenFiles(), Names{});
            }
        }
    }
}

// A signal ignored by whoever started fsnap (nohup ignores SIGHUP) stays
// ignored: the snapshot is taken in full.
TEST_F(SnapshotRun, IgnoredHangUpDoesNotStopTheRun) {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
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
TEST_F(SnapshotRun, KilledInTheMiddleOfACopyLeavesNoFile) {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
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
        if (!takesUnnamedFiles(place.folder)) {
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
        EXPECT_EQ(hiddenFiles(), Names{});

        // Nothing stands in the way of the next run.
        const auto rerun = runFsnap({"big.bin"});
        EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
        EXPECT_EQ(listFolder("_big.bin").size(), 2u);
        fs::current_path(previous);
    }
    std::cout << "[ tested   ] " << tested << "\n";
}

// The clock for a run: frozen at a moment, or starting there and ticking
// on, read in a time zone. File times stay the file system's own.
std::optional<std::map<std::string, std::string>> clockAt(long long unixTime, const std::string& zone,
                                                          bool ticking) {
    auto clock = test::frozenClock(unixTime, zone);
    if (clock && ticking) (*clock)["FAKETIME"] = "@" + std::to_string(unixTime);
    return clock;
}

const char* const noFaketime = "cannot set fsnap's clock here (needs libfaketime: Debian package faketime)";

// Two moments that give the same stamp: the later snapshot takes the next
// second's stamp, and both versions survive, each with its own bytes.
TEST_F(SnapshotRun, SnapshotsOfDifferentMomentsWithOneStampAreBothKept) {
    const struct {
        const char* title;
        const char* zone;
        long long first;
        long long second;
        const char* stamp;  // of both moments
        const char* next;   // the second snapshot's
    } cases[] = {
        // No shifted year is a leap year: 29 February is stamped 1 March.
        {"29 February and 1 March", "UTC", 1835445600, 1835532000, "71.03.01.14.00.00", "71.03.01.14.00.01"},
        // 02:30 summer time, and an hour later 02:30 again in winter time.
        {"the repeated hour when summer time ends", "Europe/Berlin", 1824942600, 1824946200,
         "70.10.31.02.30.00", "70.10.31.02.30.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all("_f.txt");
        const auto first = clockAt(c.first, c.zone, false);
        const auto second = clockAt(c.second, c.zone, true);
        if (!first || !second) GTEST_SKIP() << noFaketime;
        writeFile("f.txt", "version 1");
        RunOptions options;
        options.environment = *first;
        const auto run1 = runFsnap({"f.txt"}, options);
        ASSERT_EQ(run1.exitCode, 0) << run1.err;
        const std::string older = std::string("_f.txt/") + c.stamp + "_f.txt";
        ASSERT_EQ(listFolder("_f.txt"), Names{std::string(c.stamp) + "_f.txt"});
        // The first snapshot was written at its own moment.
        setModificationTime(older, c.first);

        writeFile("f.txt", "version 2, a little longer");
        options.environment = *second;
        const auto run2 = runFsnap({"f.txt"}, options);

        EXPECT_EQ(run2.exitCode, 0) << run2.err;
        EXPECT_EQ(listFolder("_f.txt"),
                  (Names{std::string(c.stamp) + "_f.txt", std::string(c.next) + "_f.txt"}));
        EXPECT_EQ(readFile(older), "version 1");
        EXPECT_EQ(readFile(std::string("_f.txt/") + c.next + "_f.txt"), "version 2, a little longer");
    }
}

// A link that leads nowhere holds the stamp's name: it is nobody's snapshot
// to replace, and the next second's name is used.
TEST_F(SnapshotRun, DanglingLinkAtTheSnapshotNameIsKept) {
    const auto clock = clockAt(1835445600, "UTC", true);
    if (!clock) GTEST_SKIP() << noFaketime;
    fs::create_directory("_f.txt");
    fs::create_symlink("nowhere", "_f.txt/71.03.01.14.00.00_f.txt");
    writeFile("f.txt", "bytes");
    RunOptions options;
    options.environment = *clock;

    const auto run = runFsnap({"f.txt"}, options);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(listFolder("_f.txt"), (Names{"71.03.01.14.00.00_f.txt", "71.03.01.14.00.01_f.txt"}));
    EXPECT_TRUE(fs::is_symlink("_f.txt/71.03.01.14.00.00_f.txt"));
    EXPECT_EQ(readFile("_f.txt/71.03.01.14.00.01_f.txt"), "bytes");
}

// Within one second the later snapshot still replaces the earlier one.
TEST_F(SnapshotRun, SnapshotOfTheSameSecondIsReplaced) {
    const auto clock = clockAt(1835445600, "UTC", false);
    if (!clock) GTEST_SKIP() << noFaketime;
    RunOptions options;
    options.environment = *clock;
    writeFile("f.txt", "first");
    ASSERT_EQ(runFsnap({"f.txt"}, options).exitCode, 0);
    writeFile("f.txt", "second");
    const auto run = runFsnap({"f.txt"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(listFolder("_f.txt"), Names{"71.03.01.14.00.00_f.txt"});
    EXPECT_EQ(readFile("_f.txt/71.03.01.14.00.00_f.txt"), "second");
}

// A clock that stands still never reaches a free name: after the later
// seconds the entry fails, and the older snapshot is left as it was.
TEST_F(SnapshotRun, ClockThatStandsStillFailsWithoutReplacingAnOlderSnapshot) {
    const auto clock = clockAt(1835445600, "UTC", false);
    if (!clock) GTEST_SKIP() << noFaketime;
    fs::create_directory("_f.txt");
    const std::string older = "_f.txt/71.03.01.14.00.00_f.txt";
    writeFile(older, "an older snapshot");
    setModificationTime(older, 1835445600 - 86400);
    writeFile("f.txt", "new bytes");
    RunOptions options;
    options.environment = *clock;

    const auto run = runFsnap({"f.txt"}, options);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(
        run.err,
        "fsnap: cannot snapshot 'f.txt': older snapshots hold the snapshot names of the next seconds\n");
    EXPECT_EQ(listFolder("_f.txt"), Names{"71.03.01.14.00.00_f.txt"});
    EXPECT_EQ(readFile(older), "an older snapshot");
    EXPECT_EQ(hiddenFiles(), Names{});
}

}  // namespace
}  // namespace fsnap
