// SPDX-License-Identifier: MIT
// A source that another Windows program holds open: fsnap takes no lock of
// its own, so it reads alongside any program that shares the file; only one
// that allows no sharing at all keeps it out, and then no snapshot is left.
// (A snapshot name held by a scanner: tests/unit/windows_platform_test.cpp.)
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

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
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

using HeldFiles = test::InFreshFolder;

TEST_F(HeldFiles, SourceOpenElsewhere) {
    writeFile("a.txt", "being edited");
    const struct {
        DWORD share;
        bool snapshotMade;
    } cases[] = {
        {FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        fs::remove_all("_a.txt");
        const HANDLE held = ::CreateFileW(L"a.txt", GENERIC_READ | GENERIC_WRITE, c.share, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const auto run = runFsnap({"a.txt"});
        ::CloseHandle(held);
        if (c.snapshotMade) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            test::expectOneSnapshot("a.txt", "being edited");
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "fsnap: cannot read 'a.txt': " +
                                   reasonText({ERROR_SHARING_VIOLATION, std::system_category()}) + "\n");
            EXPECT_EQ(listFolder("_a.txt"), Names{});
        }
    }
}

// A program that holds the source without sharing it for a second (a
// scanner, a backup agent) is waited for, and the snapshot is taken once
// it lets go.
TEST_F(HeldFiles, SourceHeldForASecondIsWaitedFor) {
    writeFile("a.txt", "being scanned");
    test::Program holder(test::windowsHelper(), {"lock", "a.txt", "1000"});
    ASSERT_EQ(holder.readLine(), "held");
    const auto run = runFsnap({"a.txt"});
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    test::expectOneSnapshot("a.txt", "being scanned");
}

}  // namespace
}  // namespace fsnap
