// SPDX-License-Identifier: MIT
// Names as Windows users write them: backslashes, drive letters, either
// separator mixed, trailing blanks and dots that Windows drops, watch lists
// as cmd and PowerShell write them, names that are not UTF-8, paths longer
// than MAX_PATH; and the stamp read from the local clock, which cannot be
// set here.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "files/stamp.hpp"
#include "planted_history.hpp"
#include "platform/clock.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::stampPattern;
using test::utf8;
using test::writeFile;
using Names = std::vector<std::string>;

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The UTF-16 little-endian bytes, with their mark, that Windows
// PowerShell 5.1 writes for text.
std::string utf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The folder holds exactly one snapshot of file, with bytes; the folder is
// then removed for the next case.
void expectOneSnapshotAndClear(const std::string& folder, const std::string& file, const std::string& bytes) {
    test::expectOneSnapshotIn(folder, file, bytes);
    fs::remove_all(fs::u8path(folder));
}

using Naming = test::InFreshFolder;

TEST_F(Naming, BackslashesDrivesAndMixedSeparators) {
    fs::create_directories("docs/sub");
    writeFile("docs/plan.md", "plan");
    writeFile("docs/sub/a.txt", "a");
    writeFile("top.txt", "top");
    const std::string here = utf8(fs::current_path());  // C:\...\fsnap-test-N
    const std::string drive = utf8(fs::current_path().root_name());
    ASSERT_EQ(drive.size(), 2u) << here;
    const struct {
        std::string name;
        std::string folder;  // where its one snapshot must be
        std::string file;
        std::string bytes;
    } cases[] = {
        {"docs\\plan.md", "docs/_plan.md", "plan.md", "plan"},
        {".\\docs\\sub\\a.txt", "docs/sub/_a.txt", "a.txt", "a"},
        {"docs/sub\\a.txt", "docs/sub/_a.txt", "a.txt", "a"},
        {"docs\\sub/..\\plan.md", "docs/_plan.md", "plan.md", "plan"},
        {here + "\\docs\\plan.md", "docs/_plan.md", "plan.md", "plan"},
        {here + "/docs\\sub/a.txt", "docs/sub/_a.txt", "a.txt", "a"},
        // A drive without a separator: relative to that drive's current
        // folder, which is this one.
        {drive + "top.txt", "_top.txt", "top.txt", "top"},
        {drive + "docs\\plan.md", "docs/_plan.md", "plan.md", "plan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runFsnap({c.name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expectOneSnapshotAndClear(c.folder, c.file, c.bytes);
    }
    EXPECT_EQ(listFolder("."), (Names{"docs", "top.txt"}));
    EXPECT_EQ(listFolder("docs"), (Names{"plan.md", "sub"}));
    EXPECT_EQ(listFolder("docs/sub"), Names{"a.txt"});
}

// Windows drops trailing blanks and dots from the last part of a name, so
// the file, its snapshot folder and its snapshots all go without them; the
// progress line shows the entry as written.
TEST_F(Naming, TrailingBlanksAndDotsAreDropped) {
    fs::create_directory("docs");
    writeFile("a.txt", "a");
    writeFile("docs/b.txt", "b");
    // cmd's `echo a.txt > ._` writes the blank before the line end.
    writeFile("._", "a.txt \r\ndocs\\b.txt.\r\na.txt. .\r\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt \n1 docs\\b.txt.\n2 a.txt. .\n");
    // Both entries of a.txt lead to its folder (one name when they fall in
    // one second, two otherwise; the clock cannot be frozen here).
    const Names snapshots = listFolder("_a.txt");
    EXPECT_TRUE(!snapshots.empty() && snapshots.size() <= 2) << snapshots.size();
    for (const auto& snapshot : snapshots) {
        EXPECT_TRUE(std::regex_match(snapshot, std::regex(stampPattern + "_a\\.txt"))) << snapshot;
        EXPECT_EQ(readFile("_a.txt/" + snapshot), "a");
    }
    fs::remove_all("_a.txt");
    expectOneSnapshotAndClear("docs/_b.txt", "b.txt", "b");
    EXPECT_EQ(listFolder("."), (Names{"._", "a.txt", "docs"}));
}

// Windows PowerShell 5.1 writes lists as UTF-16 with a byte-order mark.
TEST_F(Naming, Utf16WatchListWithBackslashes) {
    fs::create_directory("docs");
    writeFile("a.txt", "a");
    writeFile("docs/b.txt", "b");
    writeFile("._", utf16("a.txt\r\ndocs\\b.txt\r\n"));
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 docs\\b.txt\n");
    expectOneSnapshotAndClear("_a.txt", "a.txt", "a");
    expectOneSnapshotAndClear("docs/_b.txt", "b.txt", "b");
}

// A path in the extended form "\\?\C:\..." names the file it names without
// the prefix: it is taken, after "--" and from a watch list too, and listed
// and compared alike (the paths shown keep the prefix as typed).
TEST_F(Naming, ExtendedPathsNameTheSameFile) {
    writeFile("a.txt", "a\n");
    const std::string plain = utf8(fs::current_path()) + "\\a.txt";
    const std::string extended = "\\\\?\\" + plain;
    for (const Names& args : {Names{extended}, Names{"--", extended}}) {
        SCOPED_TRACE(args[0]);
        const auto run = runFsnap(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expectOneSnapshotAndClear("_a.txt", "a.txt", "a\n");
    }
    writeFile("._", extended + "\r\n");
    const auto listed = runFsnap({});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "0 " + extended + "\n");
    test::expectOneSnapshotIn("_a.txt", "a.txt", "a\n");

    writeFile("a.txt", "b\n");
    const auto withoutPrefix = [](std::string text) {
        for (std::size_t at; (at = text.find("\\\\?\\")) != std::string::npos;) text.erase(at, 4);
        return text;
    };
    for (const char* action : {"--list", "--diff"}) {
        SCOPED_TRACE(action);
        const auto asPlain = runFsnap({action, plain});
        const auto asExtended = runFsnap({action, extended});
        EXPECT_EQ(asExtended.exitCode, asPlain.exitCode);
        EXPECT_NE(asPlain.out, "");
        EXPECT_EQ(withoutPrefix(asExtended.out), asPlain.out);
        EXPECT_EQ(asExtended.err, asPlain.err);
    }
    EXPECT_EQ(listFolder("."), (Names{"._", "_a.txt", "a.txt"}));
}

// The forms of a path that name a folder or a drive, not a file.
TEST_F(Naming, WindowsFormsOfNoFileAreRefused) {
    fs::create_directory("docs");
    const std::string drive = utf8(fs::current_path().root_name());
    const Names names{"docs\\", "docs\\.", "...", " ", drive, drive + "\\", "docs\\..\\"};
    const auto run = runFsnap(names);
    EXPECT_EQ(run.exitCode, 1);
    std::string err;
    for (const auto& name : names)
        err += "fsnap: cannot snapshot '" + name +
               "': names a folder, not a file (--recursive takes the files in it)\n";
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(listFolder("."), Names{"docs"});
    EXPECT_EQ(listFolder("docs"), Names{});
}

// Every byte that begins no well-formed UTF-8 sequence becomes one U+FFFD in
// the names fsnap makes; the progress line keeps the bytes as they were.
TEST_F(Naming, InvalidUtf8BecomesReplacementCharacters) {
    const struct {
        std::string name;    // as written in the watch list
        std::string onDisk;  // the file system's name, in UTF-8
    } cases[] = {
        {"a\xFF"
         "b.txt",
         "a" + replacement + "b.txt"},
        {"c\xE2\x82"
         "d.txt",
         "c" + replacement + replacement + "d.txt"},  // cut short
        {"e\xC0\xAF"
         "f.txt",
         "e" + replacement + replacement + "f.txt"},  // overlong
        {"g\xED\xA0\x80"
         "h.txt",
         "g" + replacement + replacement + replacement + "h.txt"},  // a surrogate
        {"i\xF4\x90\x80\x80"
         "j.txt",
         "i" + replacement + replacement + replacement + replacement + "j.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onDisk);
        writeFile(fs::u8path(c.onDisk), "data");
        writeFile("._", c.name + "\n");
        const auto run = runFsnap({});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "0 " + c.name + "\n");
        test::expectOneSnapshot(c.onDisk, "data");
    }
}

// A snapshot's path is longer than the classic 260 characters as soon as the
// name is long: folder, stamp and name again.
TEST_F(Naming, SnapshotPathLongerThanMaxPath) {
    const std::string name = std::string(200, 'n') + ".txt";
    writeFile(name, "long");
    const auto run = runFsnap({name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Names files = listFolder("_" + name);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readFile("_" + name + "/" + files[0]), "long");
}

// The stamp is read from the local clock (the clock cannot be set here):
// its date is the local date of the run, shifted.
TEST_F(Naming, StampIsTheLocalDate) {
    writeFile("a.txt", "a");
    SYSTEMTIME before{};
    ::GetLocalTime(&before);
    const auto run = runFsnap({"a.txt"});
    SYSTEMTIME after{};
    ::GetLocalTime(&after);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Names files = listFolder("_a.txt");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        files[0],
        std::regex(
            R"(\d\d\.(0[1-9]|1[0-2])\.(0[1-9]|[12]\d|3[01])\.([01]\d|2[0-3])\.[0-5]\d\.[0-5]\d_a\.txt)")))
        << files[0];
    const auto date = [](const SYSTEMTIME& t) {
        return stampOf(platform::LocalTime{t.wYear, t.wMonth, t.wDay, 0, 0, 0}).substr(0, 8);
    };
    const std::string stampDate = files[0].substr(0, 8);
    EXPECT_TRUE(stampDate == date(before) || stampDate == date(after)) << files[0];
}

// Names that differ only in case are one file on Windows, and so one
// history: a snapshot whose name has the file's name in another case is one
// of its snapshots, whichever case the command line uses.
TEST_F(Naming, NamesDifferingInCaseShareOneHistory) {
    writeFile("Report.txt", "now");
    test::plantSnapshot("REPORT.TXT", "2026-01-05 10:00:00");
    const auto taken = runFsnap({"Report.txt"});
    ASSERT_EQ(taken.exitCode, 0) << taken.err;
    for (const char* name : {"Report.txt", "REPORT.TXT", "report.txt"}) {
        SCOPED_TRACE(name);
        const auto listed = runFsnap({"--list", name});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
    }
    const auto pruned = runFsnap({"--prune", "1", "report.txt"});
    EXPECT_EQ(pruned.exitCode, 0) << pruned.err;
    EXPECT_NE(pruned.out.find("_REPORT.TXT\n"), std::string::npos) << pruned.out;
    const auto left = listFolder("_Report.txt");
    ASSERT_EQ(left.size(), 1U);
    EXPECT_TRUE(left[0].ends_with("_Report.txt")) << left[0];
}

}  // namespace
}  // namespace fsnap
