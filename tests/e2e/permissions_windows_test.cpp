// SPDX-License-Identifier: MIT
// Who may read a snapshot on Windows: a source with an access list of its
// own gives its snapshot that list; others inherit their folder's.
#include <windows.h>
// After <windows.h>, which they need.
#include <sddl.h>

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

}  // namespace
}  // namespace fsnap
