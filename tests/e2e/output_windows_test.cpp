// SPDX-License-Identifier: MIT
// What fsnap prints on Windows: its own bytes, never passed through the C
// runtime's text mode or a code page, and the system's texts in the user's
// language, with one LF at the end of the line.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/error_text.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "watch_steps.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::runFsnap;
using test::stampPattern;
using test::writeFile;

using Output = test::InFreshFolder;

// Redirected output is fsnap's bytes as they are: LF without CR, and UTF-8
// untouched by any code page.
TEST_F(Output, RedirectedOutputIsTheBytesWithLfOnly) {
    const std::string name = "caf\xC3\xA9.txt";
    writeFile(fs::u8path(name), "x");
    writeFile("a.txt", "a");
    writeFile("._", "a.txt\r\n" + name + "\r\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 " + name + "\n");
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

// A Japanese system's text ends in an ideographic full stop, CR and LF; the
// line still ends in one LF. Run by its own test entry with LC_ALL set to
// ja_JP.UTF-8, which Wine takes as the user's language and hands on to fsnap.
TEST_F(Output, ErrorLineInJapaneseEndsInOneLf) {
    const char* locale = std::getenv("LC_ALL");
    if (PRIMARYLANGID(::GetUserDefaultUILanguage()) != LANG_JAPANESE) {
        ASSERT_FALSE(locale != nullptr && std::string(locale).starts_with("ja"))
            << "LC_ALL=" << locale << " did not give a Japanese user language";
        GTEST_SKIP() << "the user's language is not Japanese";
    }
    const auto run = runFsnap({"missing.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fsnap: cannot read 'missing.txt': " +
                           platform::errorText({ERROR_FILE_NOT_FOUND, std::system_category()}) + "\n");
    EXPECT_GT(run.err.find("\xE3\x81"), run.err.find("': "));  // the reason is in Japanese
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_FALSE(run.err.ends_with("\xE3\x80\x82\n")) << run.err;
}

// Whichever separator a name is given with, every path fsnap prints has the
// backslash alone, as cmd takes it (in cmd a '/' starts a switch): the
// progress line of a watch-list entry, a --list line, a --watch line and
// both paths of a --restore line, whose snapshot is named with the same
// separators. A watch-list line ending in '/' still names a folder's files.
TEST_F(Output, PrintedPathsHaveTheBackslashAlone) {
    fs::create_directories("docs/sub");
    const std::string file = R"(docs\sub\a.txt)";
    const std::string folder = R"(docs\\sub\\_a\.txt\\)";
    const std::regex snapshot(folder + stampPattern + R"(_a\.txt)");
    const std::regex listLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  1  )" + folder + stampPattern +
                              R"(_a\.txt  \(same as now\)\n)");
    const struct {
        std::string name;
        char separator;  // the one the snapshot to restore is named with
    } cases[] = {
        {R"(docs\sub\a.txt)", '\\'},
        {"docs/sub/a.txt", '/'},
        {R"(docs/sub\a.txt)", '\\'},
        {R"(docs\sub/a.txt)", '/'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("docs/sub/_a.txt");
        writeFile("docs/sub/a.txt", "a");

        writeFile("._", c.name + "\r\n");
        auto run = runFsnap({});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "0 " + file + "\n");

        run = runFsnap({"--list", c.name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(std::regex_match(run.out, listLine)) << run.out;

        // The watch's start takes a snapshot of what differs from the newest.
        writeFile("docs/sub/a.txt", "watched");
        const auto watch = test::startWatch({c.name});
        const auto line = watch->outLine();
        EXPECT_EQ(watch->kill().err, "");
        ASSERT_TRUE(line) << "no snapshot reported";
        EXPECT_TRUE(std::regex_match(*line, snapshot)) << *line;

        const auto snapshots = listFolder("docs/sub/_a.txt");
        ASSERT_FALSE(snapshots.empty());
        std::string given = "docs/sub/_a.txt/" + snapshots.front();
        std::replace(given.begin(), given.end(), '/', c.separator);
        writeFile("docs/sub/a.txt", "changed");
        run = runFsnap({"--restore", given});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string restored = R"(restored docs\\sub\\a\.txt from )" + folder + stampPattern +
                                     R"(_a\.txt; what it held is kept in )" + folder + stampPattern +
                                     R"(_a\.txt\n)";
        EXPECT_TRUE(std::regex_match(run.out, std::regex(restored))) << run.out;
    }

    fs::remove_all("docs/sub/_a.txt");
    writeFile("._", "docs/\r\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 " + file + "\n");
}

}  // namespace
}  // namespace fsnap
