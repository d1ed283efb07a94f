// SPDX-License-Identifier: MIT
// The durable, atomic copy onto a path: what ends up at the destination
// (a new file, or an existing one replaced, through a link too), and what a
// failure leaves behind.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "files/copy.hpp"
#include "platform/fast_copy.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::patternBytes;
using test::readFile;
using test::succeeded;
using test::writeFile;
using Names = std::vector<std::string>;

class CopyFileContents : public testing::Test {
protected:
    void SetUp() override { fs::create_directory("snap"); }
    test::ScopedTempDir dir_;
};

TEST_F(CopyFileContents, CopiesEveryByte) {
    // Sizes around the 32 KiB copy buffer, one much larger than it, and
    // around the requests of the system's own copy.
    constexpr std::size_t chunk = platform::systemCopyChunk;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{32767}, std::size_t{32768}, std::size_t{32769},
          std::size_t{65536}, std::size_t{3} * 1024 * 1024 + 7, chunk - 1, chunk + 1, 2 * chunk + 7}) {
        SCOPED_TRACE(size);
        const std::string bytes = patternBytes(size);
        writeFile("source", bytes);
        ASSERT_TRUE(succeeded(copyFileContents("./source", "./snap/copy")));
        EXPECT_EQ(readFile("snap/copy"), bytes);
        EXPECT_EQ(listFolder("snap"), Names{"copy"});
    }
}

TEST_F(CopyFileContents, ReplacesAnExistingDestination) {
    writeFile("snap/copy", patternBytes(100000));
    writeFile("source", "short");
    ASSERT_TRUE(succeeded(copyFileContents("source", "snap/copy")));
    EXPECT_EQ(readFile("snap/copy"), "short");
}

TEST_F(CopyFileContents, FollowsALinkToItsFile) {
    writeFile("target", "linked bytes");
    std::error_code ec;
    fs::create_symlink("target", "link", ec);
    if (ec) GTEST_SKIP() << "cannot make a symbolic link here: " << ec.message();
    ASSERT_TRUE(succeeded(copyFileContents("./link", "./snap/copy")));
    EXPECT_EQ(readFile("snap/copy"), "linked bytes");
    EXPECT_FALSE(fs::is_symlink("snap/copy"));
}

// A link at the destination stays a link; the file it leads to takes the
// bytes, in its own folder. One that leads nowhere is not replaced.
TEST_F(CopyFileContents, LinkAtTheDestinationStaysALink) {
    fs::create_directory("elsewhere");
    writeFile("elsewhere/target", "the old bytes, longer than the new");
    std::error_code ec;
    fs::create_symlink("../elsewhere/target", "snap/link", ec);
    if (ec) GTEST_SKIP() << "cannot make a symbolic link here: " << ec.message();
    writeFile("source", "new bytes");

    ASSERT_TRUE(succeeded(copyFileContents("./source", "./snap/link")));

    EXPECT_TRUE(fs::is_symlink("snap/link"));
    EXPECT_EQ(fs::read_symlink("snap/link"), fs::path("../elsewhere/target"));
    EXPECT_EQ(readFile("elsewhere/target"), "new bytes");
    EXPECT_EQ(listFolder("snap"), Names{"link"});
    EXPECT_EQ(listFolder("elsewhere"), Names{"target"});

    fs::create_symlink("nowhere", "snap/dangling");
    EXPECT_EQ(copyFileContents("./source", "./snap/dangling"), std::errc::file_exists);
    EXPECT_TRUE(fs::is_symlink("snap/dangling"));
    EXPECT_EQ(listFolder("snap"), (Names{"dangling", "link"}));
}

TEST_F(CopyFileContents, MissingSourceCreatesNothing) {
    EXPECT_EQ(copyFileContents("./missing", "./snap/copy"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(listFolder("snap"), Names{});
}

TEST_F(CopyFileContents, MissingFolderIsAnError) {
    writeFile("source", "data");
    EXPECT_TRUE(copyFileContents("./source", "./nowhere/copy"));
    EXPECT_FALSE(fs::exists("nowhere"));
    EXPECT_EQ(readFile("source"), "data");
}

TEST_F(CopyFileContents, UnreadableSourceLeavesNoFileAndKeepsTheOldOne) {
    // A directory opens but cannot be read: the copy fails part-way.
    fs::create_directory("folder");
    EXPECT_TRUE(copyFileContents("./folder", "./snap/new"));
    EXPECT_EQ(listFolder("snap"), Names{});

    writeFile("snap/old", "earlier snapshot");
    EXPECT_TRUE(copyFileContents("./", "./snap/old"));
    EXPECT_EQ(readFile("snap/old"), "earlier snapshot");
    EXPECT_EQ(listFolder("snap"), Names{"old"});
}

TEST_F(CopyFileContents, DestinationThatIsAFolderIsAnErrorAndLeavesNoTemporaryFile) {
    writeFile("source", "data");
    fs::create_directory("snap/copy");
    writeFile("snap/copy/inside", "kept");
    EXPECT_TRUE(copyFileContents("./source", "./snap/copy"));
    EXPECT_EQ(listFolder("snap"), Names{"copy"});
    EXPECT_EQ(listFolder("snap/copy"), Names{"inside"});
}

TEST_F(CopyFileContents, PathWithNulFailsInsteadOfBeingCut) {
    writeFile("a", "data");
    EXPECT_TRUE(copyFileContents(std::string("./a\0b", 5), "./snap/copy"));
    EXPECT_TRUE(copyFileContents("./a", std::string("./snap/copy\0x", 13)));
    EXPECT_EQ(listFolder("snap"), Names{});
}

}  // namespace
}  // namespace fsnap
