// SPDX-License-Identifier: MIT
// Inside a folder fsnap walks, no reparse point is followed on Windows: a
// junction in a snapshot folder's place is refused by every action, and a
// junction inside a tree is passed by. Where the system cannot make a
// junction (Wine 8 has no reparse points), the tests say so and skip.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "tree.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::runFsnap;
using test::treeOf;
using test::writeFile;
using Names = std::vector<std::string>;

// A mount point's reparse data, as FSCTL_SET_REPARSE_POINT takes it (the
// user-mode headers do not declare it).
struct MountPointData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    wchar_t buffer[1024];
};

// Makes link a junction to the folder target; false where the system
// cannot (Wine 8).
bool makeJunction(const fs::path& link, const fs::path& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    MountPointData data{};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    const auto bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    data.substituteLength = bytes;
    data.printOffset = static_cast<WORD>(bytes + sizeof(wchar_t));
    std::memcpy(data.buffer, substitute.c_str(), bytes);
    // Both names end in a NUL; the print name is empty.
    data.dataLength = static_cast<WORD>(4 * sizeof(WORD) + bytes + 2 * sizeof(wchar_t));
    HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (handle != INVALID_HANDLE_VALUE) {
        DWORD returned = 0;
        made =
            ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, static_cast<DWORD>(8 + data.dataLength),
                              nullptr, 0, &returned, nullptr) != 0;
        ::CloseHandle(handle);
    }
    if (!made) ::RemoveDirectoryW(link.c_str());
    return made;
}

constexpr const char* noJunctions = "this system cannot make a junction (Wine 8 has no reparse points)";

using JunctionInATree = test::InFreshFolder;

// A junction as t\_a.txt, to a folder outside t: every action refuses it,
// and nothing outside changes.
TEST_F(JunctionInATree, AsSnapshotFolderIsRefused) {
    fs::create_directories("out\\snapdir");
    fs::create_directory("t");
    writeFile("t\\a.txt", "hello");
    if (!makeJunction("t\\_a.txt", "out\\snapdir")) GTEST_SKIP() << noJunctions;
    const std::string refused = "': its snapshot folder 't\\_a.txt' is a link\n";
    const auto before = treeOf("out");
    const struct {
        Names args;
        std::string line;
    } cases[] = {
        {{"t\\a.txt"}, "fsnap: cannot snapshot 't\\a.txt" + refused},
        {{"--changed", "--recursive", "t"}, "fsnap: cannot snapshot 't\\a.txt" + refused},
        {{"--prune", "1", "--recursive", "t"}, "fsnap: cannot prune 't\\a.txt" + refused},
        {{"--list", "t\\a.txt"}, "fsnap: cannot list 't\\a.txt" + refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto result = runFsnap(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.line);
        EXPECT_EQ(treeOf("out"), before);
    }
}

// A junction to a folder outside, inside the tree: never entered.
TEST_F(JunctionInATree, InsideATreeIsPassedBy) {
    fs::create_directories("out");
    writeFile("out\\x.txt", "outside");
    fs::create_directory("t");
    writeFile("t\\a.txt", "a");
    if (!makeJunction("t\\j", "out")) GTEST_SKIP() << noJunctions;
    const auto result = runFsnap({"--recursive", "t"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fs::exists("out\\_x.txt"));
    EXPECT_TRUE(fs::exists("t\\_a.txt"));
}

}  // namespace
}  // namespace fsnap
