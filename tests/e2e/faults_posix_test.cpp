// SPDX-License-Identifier: MIT
// Faults that only POSIX systems let a test cause: a file-size limit, a full
// file system, and names that are not UTF-8. (Interrupts and kills in the
// middle of a copy: snapshot_posix_test.cpp.)
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults.hpp"
#include "mounts_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectNeighboursSnapshotted;
using test::expectNoTemporaryFiles;
using test::expectOneSnapshot;
using test::listFolder;
using test::patternBytes;
using test::readFile;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

class PosixFaults : public test::FaultRun {
protected:
    // The earlier snapshot of name is the only file in its folder, unchanged.
    void expectOnlyEarlierSnapshot(const std::string& name) const {
        EXPECT_EQ(listFolder("_" + name), Names{stamp_ + "_" + name});
        EXPECT_EQ(readFile("_" + name + "/" + stamp_ + "_" + name), earlierBytes);
    }
};

// A write fails part-way through a large copy: the limit lets the neighbours
// through but stops the big file at its first megabyte.
TEST_F(PosixFaults, WriteFailsInTheMiddleOfALargeCopy) {
    writeNeighbours();
    writeFile("big.bin", patternBytes(3 * 1024 * 1024 + 5));
    writeWatchList("big.bin");
    plantEarlierSnapshot("big.bin");
    options_.fileSizeLimit = 1024 * 1024;

    const auto run = runFsnap({}, options_);

    expectNeighboursSnapshotted(run, "big.bin");
    EXPECT_EQ(run.err, "fsnap: cannot write snapshot of 'big.bin' into '_big.bin': File too large\n");
    expectOnlyEarlierSnapshot("big.bin");
    expectNoTemporaryFiles();
}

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
TEST_F(PosixFaults, FullDisk) {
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
    expectNoTemporaryFiles();
}

// Names are bytes: one that is not UTF-8 is printed and snapshotted as is.
// (Not at the very start of the list with FF FE, which marks UTF-16.)
TEST_F(PosixFaults, NameThatIsNotUtf8) {
    const std::string name = "\x80\xFF\xFE.txt";
    writeFile(name, "bytes");
    writeFile("._", name + "\n");

    const auto run = runFsnap({}, options_);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 " + name + "\n");
    const Names files = listFolder("_" + name);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(17), "_" + name);
    EXPECT_EQ(readFile("_" + name + "/" + files[0]), "bytes");
}

}  // namespace
}  // namespace fsnap
