// SPDX-License-Identifier: MIT
// What fsnap prints: error lines that no name can use to drive the terminal,
// a run that goes on when its standard output is gone, and an action that
// only shows something ending quietly then, as diff does.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectOneSnapshot;
using test::Failure;
using test::failureText;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::RunOptions;
using test::writeFile;
using Names = std::vector<std::string>;

using Output = test::InFreshFolder;

// A name cannot drive the terminal through an error line: control
// characters, bytes that are not UTF-8 and invisible marks come out as
// escapes. The progress line keeps the bytes as they are.
TEST_F(Output, ErrorLinesShowNamesSafely) {
    const std::string name = "\x1B]0;owned\x07\x1B[2J\xFF\xE2\x80\xAEtxt.exe";
    writeFile("._", name + "\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "0 " + name + "\n");
    EXPECT_TRUE(
        run.err.starts_with("fsnap: cannot read '\\x1B]0;owned\\x07\\x1B[2J\\xFF\\xE2\\x80\\xAEtxt.exe': "))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\x1B'), 0);
    EXPECT_EQ(listFolder("."), Names{"._"});
}

TEST_F(Output, ClosedStandardOutputDoesNotStopTheRun) {
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    // Every progress line fails to go out; a failed entry is still reported
    // on standard error, and the entries after it are still taken.
    const struct {
        const char* list;
        int exitCode;
        std::string err;
    } cases[] = {
        {"a.txt\nb.txt\n", 0, ""},
        {"a.txt\nmissing\nb.txt\n", 1,
         "fsnap: cannot read 'missing': " + failureText(Failure::noSuchFile) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        fs::remove_all("_a.txt");
        fs::remove_all("_b.txt");
        writeFile("._", c.list);
        RunOptions options;
        options.closedStdout = true;
        const auto run = runFsnap({}, options);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        expectOneSnapshot("a.txt", "a");
        expectOneSnapshot("b.txt", "b");
    }
}

// A reader that has gone away: no message in any action. One that only
// shows something ends at once (as diff: by SIGPIPE where there is one); one
// that changes things does all its work and succeeds.
TEST_F(Output, AReaderThatWentAwayEndsNothingLoudly) {
    writeFile("a.txt", "now\n");
    const std::string older = test::plantSnapshot("a.txt", "2024-03-04 10:00:00", "older\n");
    const std::string newer = test::plantSnapshot("a.txt", "2024-03-04 11:00:00", "newer\n");
    const auto shows = test::goneReaderEnd(1);
    const auto diffShows = test::goneReaderEnd(2);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        int signal;
    } cases[] = {
        {{"--list", "a.txt"}, shows.exitCode, shows.signal},
        {{"--diff", "a.txt"}, diffShows.exitCode, diffShows.signal},
        {{"--help"}, shows.exitCode, shows.signal},
        {{"--version"}, shows.exitCode, shows.signal},
        {{"--prune", "1", "--dry-run", "a.txt"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunOptions options;
        options.closedStdout = true;
        const auto run = runFsnap(c.args, options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.signal, c.signal);
    }

    RunOptions closed;
    closed.closedStdout = true;
    const auto restore = runFsnap({"--restore", newer}, closed);
    EXPECT_EQ(restore.err, "");
    EXPECT_EQ(restore.exitCode, 0);
    EXPECT_EQ(readFile("a.txt"), "newer\n");
    const auto prune = runFsnap({"--prune", "1", "a.txt"}, closed);
    EXPECT_EQ(prune.err, "");
    EXPECT_EQ(prune.exitCode, 0);
    EXPECT_EQ(test::snapshotsOf("a.txt").size(), 1u);
    EXPECT_FALSE(fs::exists(fs::u8path(older)));
}

}  // namespace
}  // namespace fsnap
