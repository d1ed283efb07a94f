// SPDX-License-Identifier: MIT
// Shared syncs: which file systems are synced as a whole, and syncs of many
// files at once that give each file its own result.
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/durability.hpp"
#include "platform/file.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

using platform::SharedSync;

TEST(SharedSyncFor, OnlyFileSystemsKnownToReachTheDiskAreSyncedWhole) {
    const struct {
        std::uint64_t type;
        const char* name;
        SharedSync expected;
    } cases[] = {
        {0xEF53, "ext2/3/4", SharedSync::fileSystem},
        {0x58465342, "XFS", SharedSync::fileSystem},
        {0x9123683E, "btrfs", SharedSync::fileSystem},
        {0xF2F52010, "F2FS", SharedSync::fileSystem},
        {0x65735546, "FUSE (sshfs, ntfs-3g, rclone)", SharedSync::eachFile},
        {0x6969, "NFS", SharedSync::eachFile},
        {0xFF534D42, "CIFS", SharedSync::eachFile},
        {0x01021994, "tmpfs", SharedSync::eachFile},
        {0x4d44, "FAT", SharedSync::eachFile},
        {0, "unknown", SharedSync::eachFile},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::sharedSyncFor(c.type), c.expected) << c.name;
}

TEST(SyncEach, GivesEachFileItsOwnResultInOrder) {
    test::ScopedTempDir dir;
    // More files than run at once, and among them one that is not open,
    // whose sync must fail without failing the others.
    constexpr std::size_t count = 70;
    constexpr std::size_t broken = 41;
    std::vector<platform::File> files(count);
    std::vector<platform::File*> pointers;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != broken) {
            ASSERT_TRUE(test::succeeded(platform::createExclusive("f" + std::to_string(i), files[i])));
            std::size_t written = 0;
            ASSERT_TRUE(test::succeeded(platform::writeAll(files[i], "data", 4, written)));
        }
        pointers.push_back(&files[i]);
    }
    const std::vector<std::error_code> results = platform::syncEach(pointers);
    ASSERT_EQ(results.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(static_cast<bool>(results[i]), i == broken) << i;
    EXPECT_TRUE(platform::syncEach(std::vector<platform::File*>{}).empty());
}

}  // namespace
}  // namespace fsnap
