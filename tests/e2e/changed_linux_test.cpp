// SPDX-License-Identifier: MIT
// --changed seen from its system calls (strace): an unchanged file costs
// reading, nothing else; sizes are compared before any byte is read, and
// the bytes only up to the first block that differs; a clone is known to be
// equal without reading it, and a clone written to since is not.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "mounts_posix.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::countLines;
using test::patternBytes;
using test::plantSnapshot;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;

class ChangedCalls : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    }

    // Runs fsnap under strace, logging the calls given with the paths of
    // their descriptors (-y); returns the log.
    static std::string tracedLog(const std::vector<std::string>& args, const std::string& calls) {
        TracedOptions options;
        options.strace = {"-y", "-e", "trace=" + calls};
        TracedRun run(args, options);
        const auto result = run.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return run.log();
    }

    test::ScopedTempDir dir_;
};

// The bytes read from descriptors open on a path that contains name.
long long bytesReadFrom(const std::string& log, const std::string& name) {
    static const std::regex read(R"(\bread\((\d+)<([^>]*)>.*\) = (\d+)$)");
    long long total = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, read) && match[2].str().find(name) != std::string::npos)
            total += std::stoll(match[3].str());
    }
    return total;
}

// Unchanged, in list mode: nothing is written, not even the progress line;
// no file is created, named, removed or synced, no folder made.
TEST_F(ChangedCalls, AnUnchangedFileWritesNothing) {
    const std::string bytes = patternBytes(std::size_t{1} << 20);
    writeFile("._", "f.bin\n");
    writeFile("f.bin", bytes);
    plantSnapshot("f.bin", "2024-03-04 10:00:00", bytes);
    const std::string log =
        tracedLog({"--changed"},
                  "openat,open,creat,write,pwrite64,writev,fsync,fdatasync,sync,syncfs,linkat,link,"
                  "rename,renameat,renameat2,mkdir,mkdirat,unlink,unlinkat,rmdir,ftruncate,"
                  "copy_file_range,ioctl,fallocate,fchmod");
    // Writes to pipes are the sanitizers' own probes of memory (in a
    // sanitizer build); fsnap's standard output here is a file.
    std::size_t writes = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("write(") != std::string::npos && line.find("<pipe:") == std::string::npos) ++writes;
    EXPECT_EQ(writes, 0u) << log;
    for (const char* absent : {"O_TMPFILE",  "O_CREAT",    "O_WRONLY", "O_RDWR",     "fsync(",
                               "fdatasync(", "sync(",      "link(",    "linkat(",    "rename",
                               "mkdir",      "unlink",     "rmdir",    "ftruncate(", "copy_file_range(",
                               "FICLONE",    "fallocate(", "fchmod(",  "pwrite64(",  "writev("})
        EXPECT_EQ(countLines(log, absent), 0) << absent << " in\n" << log;
    EXPECT_EQ(test::listFolder("_f.bin").size(), 1u);
}

// Changed, in list mode: the progress line goes out after the comparison
// with the newest snapshot and before the pending file is made.
TEST_F(ChangedCalls, TheProgressLineFollowsTheComparisonAndPrecedesTheCopy) {
    writeFile("._", "f.bin\n");
    writeFile("f.bin", "new bytes");
    const std::string planted = plantSnapshot("f.bin", "2024-03-04 10:00:00", "old bytes");
    const std::string log = tracedLog({"--changed"}, "openat,read,write");
    const auto compared = log.find(fs::path(planted).filename().string() + ">");
    const auto progress = log.find("write(1<");
    const auto pending = std::min(log.find("O_TMPFILE"), log.find("O_CREAT"));
    ASSERT_NE(compared, std::string::npos) << log;
    ASSERT_NE(progress, std::string::npos) << log;
    EXPECT_LT(compared, progress) << log;
    EXPECT_LT(progress, pending) << log;
    EXPECT_EQ(countLines(log, "write(1<"), 1) << log;
}

// A file whose size differs from its newest snapshot's is snapshotted
// without opening that snapshot; one that differs in its first block is
// compared no further than that block.
TEST_F(ChangedCalls, ComparesSizesFirstAndStopsAtTheFirstDifference) {
    const std::size_t size = std::size_t{32} << 20;
    const std::string bytes = patternBytes(size);
    const std::string planted = plantSnapshot("f.bin", "2024-03-04 10:00:00", bytes);
    const std::string plantedName = fs::path(planted).filename().string();

    writeFile("f.bin", bytes + "longer");
    std::string log = tracedLog({"--changed", "f.bin"}, "openat,read");
    EXPECT_EQ(countLines(log, plantedName), 0) << log;
    EXPECT_EQ(test::listFolder("_f.bin").size(), 2u);

    fs::remove_all("_f.bin");
    plantSnapshot("f.bin", "2024-03-04 10:00:00", bytes);
    std::string changed = bytes;
    changed[0] = static_cast<char>(~changed[0]);
    writeFile("f.bin", changed);
    log = tracedLog({"--changed", "f.bin"}, "openat,read");
    EXPECT_GT(bytesReadFrom(log, plantedName), 0) << log;
    EXPECT_LE(bytesReadFrom(log, plantedName), 1 << 20) << log;
    EXPECT_EQ(test::listFolder("_f.bin").size(), 2u);
}

// The proof from the times the system keeps: a file untouched since its
// newest snapshot was made is not even opened; whatever may have changed
// its bytes or its snapshot's makes fsnap open it and compare.
struct ProofCase {
    const char* name;
    std::function<void(const std::string& snapshot)> change;
    bool clockBehind;  // fsnap's clock reads a time before the snapshot was made
    bool opened;       // the file is opened and read
    std::size_t snapshots;
};

// Returns once the kernel's file clock has passed the change time of path by
// more than margin nanoseconds (see below).
void letTheFileClockPass(const char* path, long long margin = 0);

const ProofCase proofCases[] = {
    {"Untouched", [](const std::string&) {}, false, false, 1},
    {"SameSizeRewriteWithItsTimeSetBack",
     [](const std::string&) {
         const auto before = fs::last_write_time("f.txt");
         writeFile("f.txt", "v2");
         fs::last_write_time("f.txt", before);
     },
     false, true, 2},
    {"SnapshotEditedInPlace",
     [](const std::string& snapshot) {
         std::fstream file(snapshot, std::ios::in | std::ios::out | std::ios::binary);
         file.put('w');
     },
     false, true, 2},
    {"SnapshotEditedInPlaceWithItsTimesPutBack",
     [](const std::string& snapshot) {
         // Edited once the snapshot's naming is surely over: an edit within
         // the few milliseconds fsnap allows its naming cannot be told apart.
         letTheFileClockPass(snapshot.c_str(), 50'000'000);
         struct stat state {};
         ASSERT_EQ(::stat(snapshot.c_str(), &state), 0);
         {
             std::fstream file(snapshot, std::ios::in | std::ios::out | std::ios::binary);
             file.put('w');
         }
         const timespec times[2] = {state.st_atim, state.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, snapshot.c_str(), times, 0), 0);
     },
     false, true, 2},
    {"SnapshotReplacedByACopyOfTheSameBytes",
     [](const std::string& snapshot) {
         fs::remove(snapshot);
         writeFile(snapshot, "v1");
     },
     false, true, 1},
    {"ClockBehindTheSnapshot", [](const std::string&) {}, true, true, 1},
};

void PrintTo(const ProofCase& c, std::ostream* out) { *out << c.name; }

// The change time of path, in nanoseconds.
long long changeTimeOf(const char* path) {
    struct stat state {};
    if (::stat(path, &state) != 0) return -1;
    return state.st_ctim.tv_sec * 1'000'000'000LL + state.st_ctim.tv_nsec;
}

// Returns once the kernel's file clock, which moves in ticks of a few
// milliseconds, has passed the change time of path: a snapshot begun then is
// born after it, as one begun an hour later is. Nothing else would tell the
// proof apart from a file changed within the snapshot's own tick.
void letTheFileClockPass(const char* path, long long margin) {
    const long long changed = changeTimeOf(path);
    while (changeTimeOf(".probe") <= changed + margin) writeFile(".probe", "tick");
    fs::remove(".probe");
}

class UnchangedProof : public testing::TestWithParam<ProofCase> {
protected:
    void SetUp() override {
        if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    test::ScopedTempDir dir_;
};

TEST_P(UnchangedProof, OpensTheFileUnlessItsTimesProveItUnchanged) {
    const ProofCase& c = GetParam();
    TracedOptions options;
    if (c.clockBehind) {
        auto clock = test::frozenClock(test::frozenTime, "UTC");
        if (!clock) GTEST_SKIP() << test::clockUnavailable;
        options.environment = *clock;
    }
    writeFile("f.txt", "v1");
    letTheFileClockPass("f.txt");
    // Stamped with a past second by fsnap's clock (the file system's times
    // stay its own), so that a new snapshot cannot take its name.
    const auto past = test::frozenClock(test::frozenTime, "UTC");
    if (!past) GTEST_SKIP() << test::clockUnavailable;
    test::RunOptions first;
    first.environment = *past;
    ASSERT_EQ(test::runFsnap({"f.txt"}, first).exitCode, 0);
    const std::string snapshot = "_f.txt/" + test::frozenStamp + "_f.txt";
    ASSERT_EQ(test::listFolder("_f.txt"), std::vector<std::string>{test::frozenStamp + "_f.txt"});
    c.change(snapshot);

    options.strace = {"-y", "-e", "trace=openat,open,read"};
    TracedRun run({"--changed", "f.txt"}, options);
    const auto result = run.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string log = run.log();
    EXPECT_EQ(countLines(log, "/f.txt>") > 0, c.opened) << log;
    EXPECT_EQ(bytesReadFrom(log, "/f.txt") > 0, c.opened) << log;
    EXPECT_EQ(test::listFolder("_f.txt").size(), c.snapshots);
}

INSTANTIATE_TEST_SUITE_P(Changed, UnchangedProof, testing::ValuesIn(proofCases),
                         [](const testing::TestParamInfo<ProofCase>& param) {
                             return std::string(param.param.name);
                         });

// A program that writes through a shared mapping moves the change time only
// when its write faults, which a write to a page still dirty from an
// earlier one does not: the file was dirtied before its snapshot and
// written again after it, and --changed must still take the new bytes.
TEST(UnchangedProofMapped, AWriteThroughAMappingAfterTheSnapshotIsTaken) {
    test::ScopedTempDir dir;
    writeFile("f.txt", "AAAA");
    const int fd = ::open("f.txt", O_RDWR | O_CLOEXEC);
    ASSERT_NE(fd, -1);
    void* const map = ::mmap(nullptr, 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* const bytes = static_cast<char*>(map);
    bytes[0] = 'B';  // the page is dirty from here on
    letTheFileClockPass("f.txt");
    ASSERT_EQ(test::runFsnap({"f.txt"}).exitCode, 0);
    bytes[1] = 'C';
    const auto result = test::runFsnap({"--changed", "f.txt"});
    ::munmap(map, 4);
    ::close(fd);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto snapshots = test::listFolder("_f.txt");
    ASSERT_FALSE(snapshots.empty());
    EXPECT_EQ(test::readFile("_f.txt/" + snapshots.back()), "BCAA");
}

// On XFS with reflink the snapshot is a clone: while neither file is
// written to, the two share every block, and fsnap reads neither. A write
// still in memory (not yet on disk) must not pass for the shared data.
TEST_F(ChangedCalls, AnUnchangedCloneIsNotRead) {
    test::XfsMount xfs;
    if (const std::string why = xfs.mount("xfs", true); !why.empty()) GTEST_SKIP() << why;
    // Works inside the mount, and leaves it before it is unmounted.
    struct Inside {
        Inside() { fs::current_path("xfs"); }
        ~Inside() { fs::current_path(".."); }
    } inside;
    const std::string bytes = patternBytes(std::size_t{8} << 20);
    writeFile("f.bin", bytes);
    ASSERT_EQ(test::runFsnap({"f.bin"}).exitCode, 0);
    const auto taken = test::listFolder("_f.bin");
    ASSERT_EQ(taken.size(), 1u);
    // Moved to an hour long past, so that no later snapshot can share its
    // second; a rename keeps the shared blocks.
    const std::string clone = "_f.bin/" + test::stampAt("2024-03-04 10:00:00") + "_f.bin";
    fs::rename("_f.bin/" + taken[0], clone);
    test::setModifiedTime(clone, test::secondsAt("2024-03-04 10:00:00"));
    const std::string cloneName = fs::path(clone).filename().string();

    std::string log = tracedLog({"--changed", "f.bin"}, "openat,read,ioctl");
    EXPECT_EQ(bytesReadFrom(log, cloneName), 0) << log;
    EXPECT_EQ(bytesReadFrom(log, "f.bin>"), 0) << log;
    EXPECT_EQ(test::listFolder("_f.bin"), std::vector<std::string>{cloneName});

    // One byte in the middle, written without a sync: the file keeps its
    // size, and on disk its block is still the shared one.
    {
        std::fstream file("f.bin", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4 << 20);
        file.put(static_cast<char>(~bytes[4 << 20]));
    }
    log = tracedLog({"--changed", "f.bin"}, "openat,read,ioctl");
    const auto after = test::listFolder("_f.bin");
    ASSERT_EQ(after.size(), 2u) << log;
    EXPECT_EQ(after[0], cloneName);
    EXPECT_TRUE(test::readFile("_f.bin/" + after[1]) == test::readFile("f.bin"));
    EXPECT_TRUE(test::readFile(clone) == bytes);
}

}  // namespace
}  // namespace fsnap
