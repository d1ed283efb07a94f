// SPDX-License-Identifier: MIT
// The ways a snapshot's bytes get copied on Linux: a clone where the file
// system shares blocks, an in-kernel copy on any other file system, and the
// plain read/write loop for sources the kernel cannot copy (/proc files,
// FIFOs).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "files/copy.hpp"
#include "mounts_posix.hpp"
#include "platform/fast_copy.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using platform::FastCopy;
using test::patternBytes;
using test::readFile;
using test::succeeded;
using test::writeFile;

const char* describe(FastCopy result) {
    switch (result) {
        case FastCopy::done:
            return "done";
        case FastCopy::unsupported:
            return "unsupported";
        case FastCopy::failed:
            return "failed";
    }
    return "?";
}

// Runs copyInSystem from the file src into a new file dst.
FastCopy copyInSystem(const std::string& src, const std::string& dst, std::error_code& error) {
    platform::File in;
    platform::File out;
    if ((error = platform::openForReading(src, in))) return FastCopy::failed;
    if ((error = platform::createExclusive(dst, out))) return FastCopy::failed;
    return platform::copyInSystem(in, out, error);
}

class CopyPaths : public testing::Test {
protected:
    void SetUp() override { fs::create_directory("snap"); }
    test::ScopedTempDir dir_;
};

TEST_F(CopyPaths, RegularFileIsCopiedByTheKernel) {
    constexpr std::size_t chunk = platform::systemCopyChunk;
    // Sizes around a page, around the requests the copy makes, and several
    // requests' worth.
    const std::size_t sizes[] = {1, 4095, 4096, 4097, chunk - 1, chunk, chunk + 1, 2 * chunk + 7};
    int n = 0;
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string bytes = patternBytes(size);
        writeFile("source", bytes);
        const std::string copy = "snap/copy" + std::to_string(n++);
        std::error_code ec;
        const FastCopy result = copyInSystem("source", copy, ec);
        ASSERT_EQ(result, FastCopy::done) << describe(result) << ": " << ec.message();
        EXPECT_EQ(readFile(copy), bytes);
    }
}

TEST_F(CopyPaths, EmptyFileIsLeftToThePlainLoop) {
    // An in-kernel copy that yields nothing could as well be a /proc file;
    // only a clone can say for sure that the source is empty.
    writeFile("source", "");
    std::error_code ec;
    const FastCopy result = copyInSystem("source", "snap/copy", ec);
    EXPECT_NE(result, FastCopy::failed) << ec.message();
    EXPECT_EQ(readFile("snap/copy"), "");
}

// /proc/version reports a size of 0 but reads as text, and no kernel copy
// reaches across to it.
TEST_F(CopyPaths, ProcFileFallsBackToReadingIt) {
    if (!fs::exists("/proc/version")) GTEST_SKIP() << "no /proc/version here";
    const std::string expected = readFile("/proc/version");
    ASSERT_FALSE(expected.empty());

    std::error_code ec;
    const FastCopy result = copyInSystem("/proc/version", "snap/direct", ec);
    EXPECT_EQ(result, FastCopy::unsupported) << describe(result) << ": " << ec.message();
    EXPECT_EQ(readFile("snap/direct"), "");

    fs::create_symlink("/proc/version", "version");
    ASSERT_TRUE(succeeded(copyFileContents("./version", "./snap/copy")));
    EXPECT_EQ(readFile("snap/copy"), expected);
}

TEST_F(CopyPaths, FifoFallsBackToReadingIt) {
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    // More than a pipe holds, so the writer is still there when the copy
    // opens the FIFO; a copy that never reads must not kill the test either.
    platform::prepareProcess();
    const std::string bytes = patternBytes(300000);
    std::thread writer([&] {
        const int fd = ::open("fifo", O_WRONLY | O_CLOEXEC);
        if (fd == -1) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    const std::error_code ec = copyFileContents("./fifo", "./snap/copy");
    // Releases a writer still waiting for a reader.
    const int unblock = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (unblock != -1) ::close(unblock);
    ASSERT_TRUE(succeeded(ec));
    EXPECT_EQ(readFile("snap/copy"), bytes);
}

// A file laid out as data, stored zeros and holes. Offsets and lengths in
// bytes; what lies between the pieces, and after the last up to size, is a
// hole.
struct Layout {
    const char* title;
    struct Piece {
        std::size_t offset;
        std::size_t length;
        bool zeros;  // zero bytes written, so stored, rather than a pattern
    };
    std::vector<Piece> pieces;
    std::size_t size;
};

constexpr std::size_t MiB = std::size_t{1} << 20;

const Layout layouts[] = {
    {"no hole, size part-way into a block", {{0, 100000, false}}, 100000},
    {"hole at the start", {{2 * MiB, 5000, false}}, 2 * MiB + 5000},
    {"hole at the end, size part-way into a block", {{0, MiB, false}}, 5 * MiB + 123},
    {"holes between pieces, one longer than a copy request",
     {{0, 65536, false}, {MiB, 9 * MiB, false}, {12 * MiB, 100, false}},
     13 * MiB},
    {"all hole", {}, 10 * MiB + 1},
    {"stored zeros stay stored", {{0, MiB, true}, {2 * MiB, 4096, false}}, 3 * MiB},
};

// Blocks of 512 bytes the file takes on disk, once written out.
long long blocksOf(const std::string& path) {
    platform::File file;
    if (platform::openForReading(path, file) || platform::syncFile(file)) return -1;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<long long>(info.st_blocks);
}

// A sparse source is copied as data and holes: the same bytes, and no more
// blocks than the source takes (give or take one 4 KiB block of the file
// system's own bookkeeping).
TEST_F(CopyPaths, SparseFileKeepsItsHoles) {
    int n = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.title);
        const std::string source = "sparse" + std::to_string(n);
        const std::string copy = "snap/copy" + std::to_string(n++);
        std::string expected(layout.size, '\0');
        {
            const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_NE(fd, -1);
            for (const auto& piece : layout.pieces) {
                const std::string bytes =
                    piece.zeros ? std::string(piece.length, '\0') : patternBytes(piece.length);
                expected.replace(piece.offset, piece.length, bytes);
                ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(piece.offset)),
                          static_cast<ssize_t>(bytes.size()));
            }
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(layout.size)), 0);
            ::close(fd);
        }
        std::error_code ec;
        const FastCopy result = copyInSystem(source, copy, ec);
        ASSERT_EQ(result, FastCopy::done) << describe(result) << ": " << ec.message();
        EXPECT_TRUE(readFile(copy) == expected) << "the bytes differ";

        const long long sourceBlocks = blocksOf(source);
        const long long copyBlocks = blocksOf(copy);
        std::size_t stored = 0;
        for (const auto& piece : layout.pieces) stored += piece.length;
        // A file system without holes stores every byte; then there is
        // nothing to keep.
        if (static_cast<std::size_t>(sourceBlocks) * 512 >= layout.size) continue;
        EXPECT_LE(copyBlocks, sourceBlocks + 8);
        EXPECT_GE(copyBlocks * 512, static_cast<long long>(stored)) << "stored bytes became holes";
    }
}

TEST(CopyPathsXfs, CloneSharesTheSourceBlocks) {
    test::ScopedTempDir dir;
    test::XfsMount xfs;
    if (const std::string why = xfs.mount("xfs", true); !why.empty()) GTEST_SKIP() << why;
    fs::create_directory("xfs/snap");
    // A size that ends part-way into a block, as most files do.
    const std::string bytes = patternBytes((8u << 20) + 7);
    writeFile("xfs/source", bytes);
    {
        // Blocks of a file not yet written out are not yet counted as used.
        platform::File source;
        ASSERT_TRUE(succeeded(platform::openForReading("xfs/source", source)));
        ASSERT_TRUE(succeeded(platform::syncFile(source)));
    }
    const auto freeBefore = fs::space("xfs").available;

    std::error_code ec;
    const FastCopy result = copyInSystem("xfs/source", "xfs/snap/direct", ec);
    ASSERT_EQ(result, FastCopy::done) << describe(result) << ": " << ec.message();
    ASSERT_TRUE(succeeded(copyFileContents("./xfs/source", "./xfs/snap/copy")));
    EXPECT_EQ(readFile("xfs/snap/direct"), bytes);
    EXPECT_EQ(readFile("xfs/snap/copy"), bytes);

    // Two copies of 8 MiB: a clone costs a few blocks of metadata, a copy the
    // whole 16 MiB.
    const auto freeAfter = fs::space("xfs").available;
    const auto used = static_cast<long long>(freeBefore) - static_cast<long long>(freeAfter);
    EXPECT_LT(used, 1 << 20) << "the copies used " << used << " bytes";
}

}  // namespace
}  // namespace fsnap
