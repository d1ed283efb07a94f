// SPDX-License-Identifier: MIT
// What fsnap prints: error lines that no name can use to drive the terminal,
// and a run that goes on when its standard output is gone.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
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

}  // namespace
}  // namespace fsnap
