// SPDX-License-Identifier: MIT
// fsnap --restore on Windows: the file keeps its own access list, and a
// file that another program keeps open is not replaced at all.
#include <windows.h>
// After <windows.h>, which it needs.
#include <sddl.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access_list_windows.hpp"
#include "file_bytes.hpp"
#include "messages.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "windows_helper.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

// A stamp long past, so that a snapshot fsnap takes now is the newest.
const std::string older = "00.01.01.00.00.00";

class RestoreOnWindows : public testing::Test {
protected:
    void SetUp() override {
        writeFile("a.txt", "what the file holds now");
        fs::create_directory("_a.txt");
        writeFile("_a.txt/" + older + "_a.txt", "an older version");
    }

    const std::string snapshot = "_a.txt\\" + older + "_a.txt";
    test::ScopedTempDir dir_;
};

// A file with an access list of its own (its user alone) keeps it; the
// snapshot's, inherited from its folder, does not come with the bytes.
TEST_F(RestoreOnWindows, FileKeepsItsAccessList) {
    const std::string user = test::currentUser();
    ASSERT_FALSE(user.empty());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
        ("D:P(A;;FA;;;" + user + ")").c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    const bool set = ::SetFileSecurityW(L"a.txt", DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    ASSERT_TRUE(set) << ::GetLastError();
    const std::string fileList = test::accessList(L"a.txt");
    ASSERT_NE(fileList, test::accessList(fs::path("_a.txt/" + older + "_a.txt").wstring()));

    const auto run = runFsnap({"--restore", snapshot});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile("a.txt"), "an older version");
    EXPECT_EQ(test::accessList(L"a.txt"), fileList);
}

// Another program keeps the file open without sharing its removal: fsnap
// waits for it for about two seconds, then reports it; the file keeps its
// bytes and no pending file is left. What the file holds was kept first.
TEST_F(RestoreOnWindows, FileThatAnotherProgramKeepsOpenIsNotReplaced) {
    test::Program holder(test::windowsHelper(), {"hold", "a.txt", "60000"});
    ASSERT_EQ(holder.readLine(), "held");

    const auto run = runFsnap({"--restore", snapshot});
    holder.kill();

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fsnap: cannot restore '" + snapshot + "' onto 'a.txt': " +
                           reasonText({ERROR_SHARING_VIOLATION, std::system_category()}) + "\n");
    EXPECT_EQ(readFile("a.txt"), "what the file holds now");
    const Names files = listFolder("_a.txt");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(readFile("_a.txt/" + files[1]), "what the file holds now");
}

// A read-only file is not replaced: the line says that it is read-only, the
// file keeps its bytes and its attribute, and no pending file is left
// beside it. What the file held was kept first, and that snapshot stays, as
// after any other failure to put the bytes in place.
TEST_F(RestoreOnWindows, ReadOnlyFileIsNotReplaced) {
    ASSERT_TRUE(::SetFileAttributesW(L"a.txt", FILE_ATTRIBUTE_READONLY));
    const DWORD before = ::GetFileAttributesW(L"a.txt");
    ASSERT_NE(before & FILE_ATTRIBUTE_READONLY, 0u);
    const auto run = runFsnap({"--restore", "_a.txt/" + older + "_a.txt"});
    const DWORD after = ::GetFileAttributesW(L"a.txt");
    ::SetFileAttributesW(L"a.txt", FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("fsnap: cannot restore '" + snapshot + "' onto 'a.txt': ")) << run.err;
    EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
    EXPECT_EQ(readFile("a.txt"), "what the file holds now");
    EXPECT_EQ(after, before);
    EXPECT_EQ(test::pendingFilesLeft(), Names{});
    EXPECT_EQ(listFolder("."), (Names{"_a.txt", "a.txt"}));
    const Names files = listFolder("_a.txt");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], older + "_a.txt");
    EXPECT_EQ(readFile("_a.txt/" + files[1]), "what the file holds now");
}

// A snapshot path typed in another letter case names the same file, which
// keeps its own name: Windows would give a replaced file the case of the
// name it is replaced by.
TEST_F(RestoreOnWindows, FileKeepsItsOwnLetterCase) {
    fs::rename("a.txt", "Mixed.txt");
    fs::rename("_a.txt/" + older + "_a.txt", "_a.txt/" + older + "_mixed.txt");
    fs::rename("_a.txt", "_mixed.txt");
    const std::string typed = "_mixed.txt\\" + older + "_mixed.txt";

    const auto run = runFsnap({"--restore", typed});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(listFolder("."), (Names{"Mixed.txt", "_mixed.txt"}));
    EXPECT_EQ(readFile("Mixed.txt"), "an older version");
}

}  // namespace
}  // namespace fsnap
