// SPDX-License-Identifier: MIT
// How a snapshot's bytes are copied on Linux, seen from outside: a sparse
// file keeps its holes, a file on a file system that shares blocks is
// cloned, and a /proc file that reports size 0 is still read in full. (The
// copy paths one by one: tests/unit/copy_paths_linux_test.cpp.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "mounts_posix.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::patternBytes;
using test::readFile;
using test::runFsnap;
using test::writeFile;

constexpr std::size_t MiB = std::size_t{1} << 20;

// Blocks of 512 bytes that path takes on disk, once written out.
long long blocksOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) return -1;
    const int synced = ::fsync(fd);
    ::close(fd);
    struct stat info {};
    if (synced != 0 || ::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<long long>(info.st_blocks);
}

using Copy = test::InFreshFolder;

// 32 MiB long with 1 MiB of data in the middle: the snapshot holds the same
// bytes and takes the disk space of the data, not of the length.
TEST_F(Copy, SparseFileKeepsItsHoles) {
    const std::string data = patternBytes(MiB);
    {
        const int fd = ::open("disk.img", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_NE(fd, -1);
        ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 16 * MiB), static_cast<ssize_t>(data.size()));
        ASSERT_EQ(::ftruncate(fd, 32 * MiB), 0);
        ::close(fd);
    }
    const long long sourceBlocks = blocksOf("disk.img");
    if (sourceBlocks * 512 >= static_cast<long long>(32 * MiB))
        GTEST_SKIP() << "this file system keeps no holes";

    const auto run = runFsnap({"disk.img"});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto files = listFolder("_disk.img");
    ASSERT_EQ(files.size(), 1u);
    const std::string snapshot = "_disk.img/" + files[0];
    std::string expected(32 * MiB, '\0');
    expected.replace(16 * MiB, MiB, data);
    EXPECT_TRUE(readFile(snapshot) == expected) << "the bytes differ";
    // Give or take a few blocks of the file system's own bookkeeping.
    EXPECT_LE(blocksOf(snapshot), sourceBlocks + 8);
}

// On XFS with reflink the snapshot shares the source's blocks: 8 MiB cost
// a few blocks of metadata.
TEST_F(Copy, CloneSharesTheSourceBlocks) {
    test::XfsMount xfs;
    if (const std::string why = xfs.mount("xfs", true); !why.empty()) GTEST_SKIP() << why;
    const std::string bytes = patternBytes(8 * MiB + 7);
    writeFile("xfs/source", bytes);
    // Blocks of a file not yet written out are not yet counted as used.
    ASSERT_GT(blocksOf("xfs/source"), 0);
    const auto freeBefore = fs::space("xfs").available;

    const auto run = runFsnap({"xfs/source"});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    test::expectOneSnapshotIn("xfs/_source", "source", bytes);
    const auto used = static_cast<long long>(freeBefore) - static_cast<long long>(fs::space("xfs").available);
    EXPECT_LT(used, 1 << 20) << "the snapshot used " << used << " bytes";
}

// Such a file reports size 0 but has bytes; a link to it in a folder of
// one's own gives it a snapshot folder beside the link.
TEST_F(Copy, ProcFileThroughALinkIsSnapshotted) {
    fs::create_symlink("/proc/self/cmdline", "cmdline");
    const auto run = runFsnap({"cmdline"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto files = listFolder("_cmdline");
    ASSERT_EQ(files.size(), 1u);
    // fsnap's own command line: its program's path, then "cmdline".
    const std::string bytes = readFile("_cmdline/" + files[0]);
    EXPECT_TRUE(bytes.ends_with(std::string("\0cmdline\0", 9))) << bytes;
}

}  // namespace
}  // namespace fsnap
