// SPDX-License-Identifier: MIT
// Who may read a snapshot on Windows: a source with an access list of its
// own gives its snapshot that list; others inherit their folder's.
#include <windows.h>
// After <windows.h>, which they need.
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access_list_windows.hpp"
#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

using Permissions = test::InFreshFolder;

// Under Wine the list is the Unix mode (owner alone here, 0600 and the like).
TEST_F(Permissions, SnapshotKeepsTheSourcesOwnAccessList) {
    writeFile("private.txt", "secret");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;FA;;;OW)(A;;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr));
    const bool set = ::SetFileSecurityW(L"private.txt", DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    ASSERT_TRUE(set) << ::GetLastError();
    writeFile("open.txt", "open");
    ASSERT_EQ(runFsnap({"private.txt"}).exitCode, 0);
    ASSERT_EQ(runFsnap({"open.txt"}).exitCode, 0);
    const Names files = listFolder("_private.txt");
    ASSERT_EQ(files.size(), 1u);
    const std::string snapshotList = test::accessList(fs::path("_private.txt/" + files[0]).wstring());
    EXPECT_EQ(snapshotList, test::accessList(L"private.txt"));
    const Names others = listFolder("_open.txt");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_NE(snapshotList, test::accessList(fs::path("_open.txt/" + others[0]).wstring()));
}

// Read-only snapshots (of a read-only file, or marked so by their user)
// are removed by --prune and --keep as rm removes them on POSIX; when the
// removal itself is refused (a program holds the snapshot without sharing
// its removal), the line says so and the snapshot keeps its attribute.
TEST_F(Permissions, ReadOnlySnapshotsArePruned) {
    writeFile("a.txt", "now");
    fs::create_directory("_a.txt");
    const Names stamps{"68.01.01.00.00.01_a.txt", "68.01.01.00.00.02_a.txt", "68.01.01.00.00.03_a.txt"};
    const auto plant = [&] {
        for (const auto& stamp : stamps) {
            const std::wstring path = L"_a.txt\\" + fs::path(stamp).wstring();
            if (!fs::exists(path)) writeFile("_a.txt/" + stamp, stamp);
            ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) << ::GetLastError();
        }
    };
    plant();
    const auto pruned = runFsnap({"--prune", "1", "a.txt"});
    EXPECT_EQ(pruned.exitCode, 0) << pruned.err;
    EXPECT_EQ(pruned.err, "");
    EXPECT_EQ(listFolder("_a.txt"), Names{stamps[2]});

    plant();
    const auto kept = runFsnap({"--keep", "1", "a.txt"});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    const Names left = listFolder("_a.txt");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(test::readFile("_a.txt/" + left[0]), "now");

    plant();
    const HANDLE held =
        ::CreateFileW((L"_a.txt\\" + fs::path(stamps[0]).wstring()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto refused = runFsnap({"--prune", "1", "a.txt"});
    ::CloseHandle(held);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(stamps[0]), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(
        ::GetFileAttributesW((L"_a.txt\\" + fs::path(stamps[0]).wstring()).c_str()) & FILE_ATTRIBUTE_READONLY,
        0u);
    for (const auto& name : listFolder("_a.txt"))
        ::SetFileAttributesW((L"_a.txt\\" + fs::path(name).wstring()).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace fsnap
