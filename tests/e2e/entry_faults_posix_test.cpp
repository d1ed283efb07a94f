// SPDX-License-Identifier: MIT
// Entries that only POSIX systems let a test make: FIFOs and devices named
// as files, permission bits that keep fsnap out, and a copy that fails after
// its snapshot folder was made. Each leaves the tree as it was. And what is
// not refused: a /proc file, regular but of size 0.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "entry_faults.hpp"
#include "file_bytes.hpp"
#include "permissions_posix.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::EntryFault;
using test::EntryFaults;
using test::patternBytes;
using test::runFsnap;
using test::RunOptions;
using test::RunResult;
using test::writeFile;

std::string fileSizeLimitUntestable() {
    return test::canLimitFileSize() ? std::string() : "cannot limit the file size here";
}

void makeFifo(const char* name) { ASSERT_EQ(::mkfifo(name, 0666), 0) << std::strerror(errno); }

// A Unix socket's entry, which stays when its descriptor is closed.
void makeSocket(const char* name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_NE(fd, -1) << std::strerror(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(bound, 0) << std::strerror(error);
}

const EntryFault posixEntryFaults[] = {
    // Refused without being read, so neither blocks the run.
    {"Fifo", "b.txt", [] { makeFifo("b.txt"); },
     "fsnap: cannot snapshot 'b.txt': is a FIFO (named pipe), not a file\n"},
    // A socket cannot even be opened; it is still named for what it is.
    {"Socket", "b.txt", [] { makeSocket("b.txt"); },
     "fsnap: cannot snapshot 'b.txt': is a socket, not a file\n"},
    {"DevNullThroughALink", "b.txt", [] { fs::create_symlink("/dev/null", "b.txt"); },
     "fsnap: cannot snapshot 'b.txt': is a device, not a file\n"},
    // Copying it would fill the disk.
    {"DevZeroThroughALink", "b.txt", [] { fs::create_symlink("/dev/zero", "b.txt"); },
     "fsnap: cannot snapshot 'b.txt': is a device, not a file\n", false},
    {"UnreadableSource",
     "b.txt",
     [] {
         writeFile("b.txt", "secret");
         fs::permissions("b.txt", fs::perms::none);
     },
     "fsnap: cannot read 'b.txt': " + std::generic_category().message(EACCES) + "\n",
     true,
     {},
     [](const RunOptions& options) { return test::runHeldToPermissions({}, options); },
     test::permissionsUntestable},
    {"UnwritableFolder",
     "b.txt",
     [] {
         writeFile("b.txt", "b");
         fs::create_directory("_b.txt");
         writeFile("_b.txt/00.01.01.00.00.00_b.txt", "earlier");
         fs::permissions("_b.txt", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
     },
     "fsnap: cannot write snapshot of 'b.txt' into '_b.txt': " + std::generic_category().message(EACCES) +
         "\n",
     false,
     {},
     [](const RunOptions& options) { return test::runHeldToPermissions({}, options); },
     test::permissionsUntestable},
    // The copy fails part-way, after the folder was made for it: the
    // folder goes again (or, when it was there before, stays as it was).
    {"CopyFailsAfterTheFolderWasMade",
     "big.bin",
     [] { writeFile("big.bin", patternBytes(3 * 1024 * 1024 + 5)); },
     "fsnap: cannot write snapshot of 'big.bin' into '_big.bin': " + std::generic_category().message(EFBIG) +
         "\n",
     true,
     [](RunOptions& options) { options.fileSizeLimit = 1024 * 1024; },
     {},
     fileSizeLimitUntestable},
};

INSTANTIATE_TEST_SUITE_P(PosixFaults, EntryFaults, testing::ValuesIn(test::runsOf(posixEntryFaults)),
                         test::nameOfRun);

// Such a file reports size 0 but has bytes; a link to it in a folder of
// one's own gives it a snapshot folder beside the link.
TEST(PosixEntries, ProcFileThroughALinkIsSnapshotted) {
    test::ScopedTempDir dir;
    fs::create_symlink("/proc/self/cmdline", "cmdline");
    const auto run = runFsnap({"cmdline"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto files = test::listFolder("_cmdline");
    ASSERT_EQ(files.size(), 1u);
    // fsnap's own command line: its program's path, then "cmdline".
    const std::string bytes = test::readFile("_cmdline/" + files[0]);
    EXPECT_TRUE(bytes.ends_with(std::string("\0cmdline\0", 9))) << bytes;
}

}  // namespace
}  // namespace fsnap
