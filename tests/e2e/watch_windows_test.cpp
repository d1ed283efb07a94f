// SPDX-License-Identifier: MIT
// fsnap --watch on Windows (and under Wine): an editor's save by renaming a
// new file over the old one, a save under another case of the name, and
// Ctrl+C, which ends the watch the way it ends any console program.
#include <windows.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "watch_steps.hpp"
#include "windows_helper.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectSnapshotLine;
using test::listFolder;
using test::watchNewFiles;
using test::writeFile;
using Names = std::vector<std::string>;

class WatchWindows : public testing::Test {
protected:
    test::ScopedTempDir dir_;
};

// Saves through a new file that replaces the old one, as editors do, and
// under the name in another case: one snapshot each.
TEST_F(WatchWindows, RenameOverAndOtherCaseAreSaves) {
    const auto run = watchNewFiles({{"a.txt", "first"}, {"b.txt", "b"}});

    writeFile("a.txt.new", "renamed over");
    ASSERT_TRUE(::MoveFileExW(L"a.txt.new", L"a.txt", MOVEFILE_REPLACE_EXISTING)) << ::GetLastError();
    expectSnapshotLine(*run, "a.txt", "renamed over");
    writeFile("b.txt", "marker");
    expectSnapshotLine(*run, "b.txt", "marker");

    writeFile("A.TXT", "in another case");
    expectSnapshotLine(*run, "a.txt", "in another case");
    EXPECT_EQ(run->kill().err, "");
}

// The test's own console, so that Ctrl+C reaches fsnap and not whatever
// started the tests; the test itself lets it pass.
class WatchConsole : public WatchWindows {
protected:
    void SetUp() override {
        ::FreeConsole();
        ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
        ::SetConsoleCtrlHandler(ignore, TRUE);
    }
    void TearDown() override { ::SetConsoleCtrlHandler(ignore, FALSE); }

    static BOOL WINAPI ignore(DWORD /*event*/) { return TRUE; }
};

// Ctrl+C ends a waiting watch as it ends a program without a handler of its
// own, and leaves nothing behind.
TEST_F(WatchConsole, CtrlCEndsTheWatch) {
    writeFile("held.txt", "x");
    std::optional<long> expected;
    {
        test::Program plain(test::windowsHelper(), {"hold", "held.txt", "60000"});
        ASSERT_EQ(plain.readLine(), "held");
        ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
        expected = plain.wait();
    }
    const auto run = watchNewFiles({{"a.txt", "a"}});
    run->interrupt(SIGINT);
    const auto result = run->finish();
    EXPECT_EQ(result.exitCode, *expected) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(listFolder("."), (Names{"_a.txt", "a.txt", "held.txt"}));
    EXPECT_EQ(listFolder("_a.txt").size(), 1u);
}

}  // namespace
}  // namespace fsnap
