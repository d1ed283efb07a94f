// SPDX-License-Identifier: MIT
// Failures that only POSIX systems let a test cause, each leaving the tree as
// it was: FIFOs, sockets and devices named as files, permission bits that
// keep fsnap out, a write that fails part-way (a file-size limit) and a full
// file system.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "entry_faults.hpp"
#include "fault_run.hpp"
#include "file_bytes.hpp"
#include "mounts_posix.hpp"
#include "permissions_posix.hpp"
#include "process.hpp"
#include "snapshots.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::EntryFault;
using test::EntryFaults;
using test::expectNeighboursSnapshotted;
using test::patternBytes;
using test::pendingFilesLeft;
using test::runFsnap;
using test::RunOptions;
using test::RunResult;
using test::writeFile;
using Names = std::vector<std::string>;

std::string fileSizeLimitUntestable() {
    return test::canLimitFileSize() ? std::string() : "cannot limit the file size here";
}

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
    {"Fifo", "b.txt", [] { ASSERT_EQ(test::makeFifo("b.txt"), ""); },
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
    // A write fails part-way through a large copy: the limit lets the
    // neighbours through but stops the big file at its first megabyte. A
    // folder made for it goes again; one that was there stays as it was.
    {"WriteFailsInTheMiddleOfALargeCopy",
     "big.bin",
     [] { writeFile("big.bin", patternBytes(3 * 1024 * 1024 + 5)); },
     "fsnap: cannot write snapshot of 'big.bin' into '_big.bin': " + std::generic_category().message(EFBIG) +
         "\n",
     true,
     [](RunOptions& options) { options.fileSizeLimit = 1024 * 1024; },
     {},
     fileSizeLimitUntestable},
};

INSTANTIATE_TEST_SUITE_P(Failures, EntryFaults, testing::ValuesIn(test::runsOf(posixEntryFaults)),
                         test::nameOfRun);

using Failures = test::FaultRun;

// Runs a shell command, returning its exit status and what it printed.
int runCommand(const std::string& command, std::string& output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The snapshot folder of big.bin is a 1 MiB file system; the 3 MiB copy
// fills it.
TEST_F(Failures, FullDisk) {
    writeNeighbours();
    writeFile("big.bin", patternBytes(3 * 1024 * 1024 + 5));
    writeWatchList("big.bin");
    fs::create_directory("_big.bin");
    test::TmpfsMount disk("_big.bin", "1m");
    if (!disk.mounted()) {
        // Without the right to mount, a user and mount namespace of our own
        // gives it: run this very test again inside one.
        const char* const inside = "FSNAP_TEST_IN_NAMESPACE";
        if (std::getenv(inside) != nullptr || (disk.error() != EPERM && disk.error() != EACCES))
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(disk.error());
        std::string probe;
        if (runCommand("unshare -rm true", probe) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(disk.error())
                         << ") and cannot make a user namespace: " << probe;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string output;
        const int status = runCommand(std::string("env ") + inside + "=1 unshare -rm " +
                                          fs::read_symlink("/proc/self/exe").string() +
                                          " --gtest_filter=" + info->test_suite_name() + "." + info->name(),
                                      output);
        EXPECT_EQ(status, 0) << output;
        if (output.find("[  PASSED  ] 1 test") == std::string::npos) GTEST_SKIP() << output;
        return;
    }
    plantEarlierSnapshot("big.bin");

    const auto run = runFsnap({}, options_);

    expectNeighboursSnapshotted(run, "big.bin");
    EXPECT_EQ(run.err,
              "fsnap: cannot write snapshot of 'big.bin' into '_big.bin': No space left on device\n");
    expectOnlyEarlierSnapshot("big.bin");
    EXPECT_EQ(pendingFilesLeft(), Names{});
}

}  // namespace
}  // namespace fsnap
