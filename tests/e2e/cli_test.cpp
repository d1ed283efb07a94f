// SPDX-License-Identifier: MIT
// fsnap run as a user runs it: in a fresh directory, checking standard
// output byte for byte, standard error, the exit status and the files left.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::Failure;
using test::failureText;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::RunOptions;
using test::writeFile;
using Names = std::vector<std::string>;

using test::stampPattern;
using test::utf8;

class Cli : public testing::Test {
protected:
    // The one snapshot in the folder of name, checked to be named as a
    // snapshot of it; empty (and a test failure) when there is not exactly one.
    static std::string onlySnapshot(const std::string& name) {
        const Names files = listFolder(fs::u8path("_" + name));
        if (files.size() != 1) {
            ADD_FAILURE() << "_" << name << " holds " << files.size() << " files";
            return {};
        }
        const std::regex expected(stampPattern + "_" +
                                  std::regex_replace(name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"));
        EXPECT_TRUE(std::regex_match(files[0], expected)) << files[0];
        return readFile(fs::u8path("_" + name + "/" + files[0]));
    }

    test::ScopedTempDir dir_;
};

TEST_F(Cli, InitCreatesOrEmptiesTheWatchList) {
    for (const char* before : {"", "a.txt\nb.txt\n"}) {
        if (*before) writeFile("._", before);
        const auto run = runFsnap({"init"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile("._"), "");
    }
    EXPECT_EQ(listFolder("."), Names{"._"});
}

// Truncated, not replaced: a second link to the watch list sees it emptied.
TEST_F(Cli, InitEmptiesTheWatchListInPlace) {
    writeFile("._", "a.txt\n");
    std::error_code ec;
    fs::create_hard_link("._", "other link", ec);
    if (ec) GTEST_SKIP() << "cannot make a hard link here: " << ec.message();
    const auto run = runFsnap({"init"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile("._"), "");
    EXPECT_EQ(readFile("other link"), "");
}

TEST_F(Cli, InitThatCannotWriteIsReported) {
    fs::create_directory("._");
    const auto run = runFsnap({"init"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("fsnap: cannot write watch list '._': ")) << run.err;
}

TEST_F(Cli, NameModeSnapshotsTheFile) {
    writeFile("report.txt", "contents\r\nwith\0bytes");
    const auto run = runFsnap({"report.txt"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(onlySnapshot("report.txt"), "contents\r\nwith\0bytes");
    EXPECT_EQ(readFile("report.txt"), "contents\r\nwith\0bytes");
}

// Each name in order, each with its own snapshot; a failure in the middle
// is reported and the rest go on; nothing on standard output.
TEST_F(Cli, SeveralNamesAreEachSnapshotted) {
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    writeFile("init", "a file named init");
    const auto run = runFsnap({"a.txt", "missing.txt", "b.txt", "init", "a.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fsnap: cannot read 'missing.txt': " + failureText(Failure::noSuchFile) + "\n");
    // a.txt twice within a second: the second snapshot replaces the first.
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
    EXPECT_EQ(onlySnapshot("b.txt"), "b");
    EXPECT_EQ(onlySnapshot("init"), "a file named init");
    EXPECT_EQ(listFolder("."), (Names{"_a.txt", "_b.txt", "_init", "a.txt", "b.txt", "init"}));
}

TEST_F(Cli, SeveralNamesThatAllSucceedExitWithZero) {
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    const auto run = runFsnap({"a.txt", "b.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
    EXPECT_EQ(onlySnapshot("b.txt"), "b");
}

TEST_F(Cli, ArgumentWithBlanksIsOneName) {
    writeFile("my file.txt", "mine");
    writeFile("my", "not this");
    const auto run = runFsnap({"my file.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(onlySnapshot("my file.txt"), "mine");
    EXPECT_FALSE(fs::exists("_my"));
}

// UTF-8 names (two-, three- and four-byte characters) reach the file system
// as the same names, from the command line and from the watch list.
TEST_F(Cli, NonAsciiNamesKeepTheirCharacters) {
    const std::string resume = "r\xC3\xA9sum\xC3\xA9.txt";        // résumé.txt
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";  // 日本.txt
    const std::string emoji = "\xF0\x9F\x93\x84 notes.txt";       // 📄 notes.txt
    for (const auto& name : {resume, japanese, emoji}) writeFile(fs::u8path(name), name);
    writeFile("._", japanese + "\r\n" + emoji + "\r\n");

    const auto byName = runFsnap({resume});
    EXPECT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(onlySnapshot(resume), resume);

    const auto byList = runFsnap({});
    EXPECT_EQ(byList.exitCode, 0) << byList.err;
    EXPECT_EQ(byList.out, "0 " + japanese + "\n1 " + emoji + "\n");
    EXPECT_EQ(onlySnapshot(japanese), japanese);
    EXPECT_EQ(onlySnapshot(emoji), emoji);
}

TEST_F(Cli, OnlyExactInitIsTheCommand) {
    for (const std::string name : {"INIT", "Init", "init "}) {
        SCOPED_TRACE(name);
        writeFile(name, name);
        const auto run = runFsnap({name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Where a name cannot end in a blank, the file, its folder and its
        // snapshots all go without it.
        const std::string kept =
            test::trailingBlanksKept() ? name : name.substr(0, name.find_last_not_of(' ') + 1);
        EXPECT_EQ(onlySnapshot(kept), name);
        EXPECT_FALSE(fs::exists("._"));
        // Names that differ only in case are one file where case is ignored.
        fs::remove_all("_" + kept);
        fs::remove(kept);
    }
}

// After the first argument, "init" is a name like any other.
TEST_F(Cli, InitAfterANameIsAName) {
    writeFile("a.txt", "a");
    writeFile("init", "i");
    const auto run = runFsnap({"a.txt", "init"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
    EXPECT_EQ(onlySnapshot("init"), "i");
    EXPECT_FALSE(fs::exists("._"));
}

TEST_F(Cli, HelpDescribesTheModesAndOptions) {
    for (const Names& args : {Names{"--help"}, Names{"--help", "a.txt"}}) {
        const auto run = runFsnap(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        for (const char* part : {"Usage: fsnap [OPTION...] [--] [FILE...]", "fsnap init", "watch list", "--help",
                                 "--version", "--list", "--diff", "--restore", "--prune POLICY", "--watch",
                                 "--changed", "--keep POLICY", "--settle SECONDS", "--dry-run", "DIR/_FILE/",
                                 "Exit status", "fsnap(1)"})
            EXPECT_NE(run.out.find(part), std::string::npos) << part << " missing from:\n" << run.out;
        EXPECT_TRUE(run.out.ends_with("\n"));
    }
    EXPECT_EQ(listFolder("."), Names{});
}

TEST_F(Cli, VersionIsTheProjectVersion) {
    const auto run = runFsnap({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "fsnap " FSNAP_VERSION "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(listFolder("."), Names{});
}

// After "--" every argument is a name, mode words and options included.
TEST_F(Cli, DoubleDashMakesEveryArgumentAName) {
    const Names names{"init", "--help", "--version", "--", "-x"};
    for (const auto& name : names) writeFile(name, "file " + name);
    Names args{"--"};
    args.insert(args.end(), names.begin(), names.end());
    const auto run = runFsnap(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    for (const auto& name : names) EXPECT_EQ(onlySnapshot(name), "file " + name);
    EXPECT_FALSE(fs::exists("._"));
}

TEST_F(Cli, DoubleDashAloneIsAFailure) {
    const auto run = runFsnap({"--"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fsnap: nothing to snapshot: no file name after '--' (see fsnap --help)\n");
    EXPECT_EQ(listFolder("."), Names{});
}

// Options count only as the first argument; elsewhere they are names.
TEST_F(Cli, OptionsAfterANameAreNames) {
    writeFile("a.txt", "a");
    writeFile("--help", "h");
    const auto run = runFsnap({"a.txt", "--help", "--version"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fsnap: cannot read '--version': " + failureText(Failure::noSuchFile) + "\n");
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
    EXPECT_EQ(onlySnapshot("--help"), "h");
}

// A typo makes nothing: no folder is left behind.
TEST_F(Cli, MissingFileIsReportedAndLeavesNothing) {
    const auto run = runFsnap({"missing.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fsnap: cannot read 'missing.txt': " + failureText(Failure::noSuchFile) + "\n");
    EXPECT_EQ(listFolder("."), Names{});
}

TEST_F(Cli, FolderNameTakenByAFileIsReported) {
    writeFile("a.txt", "a");
    writeFile("_a.txt", "not a folder");
    const auto run = runFsnap({"a.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "fsnap: cannot make snapshot folder '_a.txt': " + failureText(Failure::entryExists) + "\n");
    EXPECT_EQ(readFile("_a.txt"), "not a folder");
}

// A name with folders has its snapshot folder beside the file, in the
// file's own folder, whichever way the folder is written.
TEST_F(Cli, NamesWithFoldersAreSnapshottedBesideTheFile) {
    fs::create_directories("docs/deep");
    fs::create_directory("work");
    writeFile("docs/plan.md", "plan");
    writeFile("docs/deep/x.txt", "deep");
    writeFile("up.txt", "up");
    const std::string absolute = utf8(fs::absolute("docs/abs.txt"));
    writeFile("docs/abs.txt", "absolute");
    const struct {
        std::string name;
        std::string snapshots;  // the folder that must then hold one snapshot
        std::string file;       // the file's own name
        std::string bytes;
    } cases[] = {
        {"docs/plan.md", "docs/_plan.md", "plan.md", "plan"},
        {"./docs/deep/x.txt", "docs/deep/_x.txt", "x.txt", "deep"},
        {"docs//deep/../plan.md", "docs/_plan.md", "plan.md", "plan"},
        {"work/../up.txt", "_up.txt", "up.txt", "up"},
        {absolute, "docs/_abs.txt", "abs.txt", "absolute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runFsnap({c.name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Names files = listFolder(fs::u8path(c.snapshots));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(std::regex_match(files[0], std::regex(stampPattern + "_" + c.file))) << files[0];
        EXPECT_EQ(readFile(fs::u8path(c.snapshots + "/" + files[0])), c.bytes);
        fs::remove_all(fs::u8path(c.snapshots));
    }
    // Nothing was made anywhere else.
    EXPECT_EQ(listFolder("."), (Names{"docs", "up.txt", "work"}));
    EXPECT_EQ(listFolder("docs"), (Names{"abs.txt", "deep", "plan.md"}));
    EXPECT_EQ(listFolder("docs/deep"), Names{"x.txt"});
    EXPECT_EQ(listFolder("work"), Names{});
}

// "../x.txt" from a folder below: the snapshots go beside x.txt, above.
TEST_F(Cli, NameInTheParentFolder) {
    writeFile("x.txt", "x");
    fs::create_directory("work");
    fs::current_path("work");
    const auto run = runFsnap({"../x.txt"});
    fs::current_path("..");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(onlySnapshot("x.txt"), "x");
    EXPECT_EQ(listFolder("work"), Names{});
}

// Names whose last part names no file fail, each on its own, and make
// nothing.
TEST_F(Cli, NamesOfNoFileAreRefused) {
    fs::create_directory("docs");
    writeFile("docs/a.txt", "a");
    const Names names{"docs/", ".", "..", "", "docs/.", "docs/..", "docs//"};
    Names args{"--"};
    args.insert(args.end(), names.begin(), names.end());
    args.push_back("docs/a.txt");
    const auto run = runFsnap(args);
    EXPECT_EQ(run.exitCode, 1);
    std::string err;
    for (const auto& name : names)
        err += "fsnap: cannot snapshot '" + name + "': names a folder, not a file\n";
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(listFolder("."), Names{"docs"});
    EXPECT_EQ(listFolder("docs"), (Names{"_a.txt", "a.txt"}));
}

// The watch list names files relative to the folder that holds it; each
// progress line shows the entry as written.
TEST_F(Cli, WatchListEntriesWithFolders) {
    fs::create_directory("docs");
    writeFile("docs/plan.md", "plan");
    writeFile("a.txt", "a");
    const std::string absolute = utf8(fs::absolute("docs/plan.md"));
    writeFile("._", "docs/plan.md\r\n./a.txt\n" + absolute + "\ndocs/\n");
    // A frozen clock gives both snapshots of plan.md one second, and so one
    // name; on a running clock they may fall into two seconds.
    const auto clock = test::frozenClock(1709249400, "UTC");
    RunOptions options;
    if (clock) options.environment = *clock;
    const auto run = runFsnap({}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "0 docs/plan.md\n1 ./a.txt\n2 " + absolute + "\n3 docs/\n");
    EXPECT_EQ(run.err, "fsnap: cannot snapshot 'docs/': names a folder, not a file\n");
    // The relative and the absolute name lead to the same snapshot folder.
    const Names plans = listFolder("docs/_plan.md");
    if (clock) {
        EXPECT_EQ(plans, Names{"67.03.01.23.30.00_plan.md"});
    }
    EXPECT_TRUE(!plans.empty() && plans.size() <= 2) << plans.size();
    for (const auto& plan : plans) EXPECT_EQ(readFile("docs/_plan.md/" + plan), "plan");
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
    EXPECT_EQ(listFolder("."), (Names{"._", "_a.txt", "a.txt", "docs"}));
}

// Byte-order marks at the start of the list, as Windows tools write them:
// UTF-8's is dropped, and a UTF-16 list gives the same names as UTF-8.
TEST_F(Cli, WatchListWithAByteOrderMark) {
    const std::string resume = "r\xC3\xA9sum\xC3\xA9.txt";  // résumé.txt
    writeFile("a.txt", "a");
    writeFile(fs::u8path(resume), "r");
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : std::u16string(u"a.txt\r\nr\u00E9sum\u00E9.txt\r\n")) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    for (const std::string& list : {"\xEF\xBB\xBF"
                                    "a.txt\n" +
                                        resume + "\n",
                                    utf16}) {
        SCOPED_TRACE(list.substr(0, 2) == "\xFF\xFE" ? "UTF-16" : "UTF-8");
        writeFile("._", list);
        const auto run = runFsnap({});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "0 a.txt\n1 " + resume + "\n");
        EXPECT_EQ(onlySnapshot("a.txt"), "a");
        EXPECT_EQ(onlySnapshot(resume), "r");
        fs::remove_all("_a.txt");
        fs::remove_all(fs::u8path("_" + resume));
    }
}

// A name cannot drive the terminal through an error line: control
// characters, bytes that are not UTF-8 and invisible marks come out as
// escapes. The progress line keeps the bytes as they are.
TEST_F(Cli, ErrorLinesShowNamesSafely) {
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

TEST_F(Cli, ExistingFolderIsReusedAndKeepsEarlierSnapshots) {
    writeFile("a.txt", "new");
    fs::create_directory("_a.txt");
    writeFile("_a.txt/00.01.01.00.00.00_a.txt", "old");
    const auto run = runFsnap({"a.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Names files = listFolder("_a.txt");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(readFile("_a.txt/00.01.01.00.00.00_a.txt"), "old");
}

TEST_F(Cli, ListModeSnapshotsEveryEntryInOrder) {
    writeFile("a.txt", "first");
    writeFile("b.txt", "second");
    writeFile("._", "a.txt\r\nb.txt\r\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 b.txt\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(onlySnapshot("a.txt"), "first");
    EXPECT_EQ(onlySnapshot("b.txt"), "second");
}

TEST_F(Cli, ListModeWithoutAWatchListReportsItAndCreatesNothing) {
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fsnap: cannot read watch list '._': " + failureText(Failure::noSuchFile) + "\n");
    EXPECT_EQ(listFolder("."), Names{});
}

TEST_F(Cli, EmptyWatchListDoesNothing) {
    writeFile("._", "");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(listFolder("."), Names{"._"});
}

TEST_F(Cli, FailedEntriesAreReportedAndTheRestGoOn) {
    writeFile("a.txt", "a");
    writeFile("c.txt", "c");
    // An empty line names no file; the missing file has no source; the NUL
    // name must not be cut to "a.txt".
    writeFile("._", std::string("a.txt\n\nmissing\na.txt\0evil\nc.txt\n", 32));
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, std::string("0 a.txt\n1 \n2 missing\n3 a.txt\0evil\n4 c.txt\n", 42));
    EXPECT_EQ(run.err,
              "fsnap: cannot snapshot '': names a folder, not a file\n"
              "fsnap: cannot read 'missing': " +
                  failureText(Failure::noSuchFile) + "\n" +
                  "fsnap: cannot read 'a.txt\\x00evil': " + failureText(Failure::nulInName) + "\n");
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
    EXPECT_EQ(onlySnapshot("c.txt"), "c");
    EXPECT_EQ(listFolder("."), (Names{"._", "_a.txt", "_c.txt", "a.txt", "c.txt"}));
}

TEST_F(Cli, TooLongLineStopsTheListAfterTheEntriesBeforeIt) {
    writeFile("a.txt", "a");
    writeFile("._", "a.txt\n" + std::string(70000, 'x') + "\nb.txt\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "0 a.txt\n");
    EXPECT_EQ(run.err, "fsnap: cannot read watch list '._': line longer than 65535 bytes\n");
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
}

TEST_F(Cli, WatchListCanNameItself) {
    writeFile("._", "._\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 ._\n");
    EXPECT_EQ(onlySnapshot("._"), "._\n");
}

TEST_F(Cli, ClosedStandardOutputDoesNotStopTheRun) {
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
        EXPECT_EQ(onlySnapshot("a.txt"), "a");
        EXPECT_EQ(onlySnapshot("b.txt"), "b");
    }
}

// The stamp is the local wall-clock time of the run, year moved 543 ahead.
TEST_F(Cli, StampComesFromTheLocalClock) {
    const struct {
        long long unixTime;
        const char* timeZone;
        const char* stamp;
    } cases[] = {
        {1709249400, "UTC", "67.03.01.23.30.00"},               // 29 Feb 2024 23:30 becomes 1 March
        {1709249400, "Asia/Tokyo", "67.03.01.08.30.00"},        // already 1 March there
        {1709249400, "America/New_York", "67.03.01.18.30.00"},  // still 29 February there
        {1720000000, "Europe/Berlin", "67.07.03.11.46.40"},     // summer time counts
        {1720000000, "Nowhere/Invalid", "67.07.03.09.46.40"},   // an unknown zone reads as UTC
        {2745532800, "UTC", "00.01.01.00.00.00"},               // 2057: the shifted year reaches 2600
    };
    writeFile("a.txt", "a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeZone);
        const auto clock = test::frozenClock(c.unixTime, c.timeZone);
        if (!clock)
            GTEST_SKIP() << "cannot freeze fsnap's clock here (needs libfaketime: Debian package faketime)";
        fs::remove_all("_a.txt");
        RunOptions options;
        options.environment = *clock;
        const auto run = runFsnap({"a.txt"}, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(listFolder("_a.txt"), Names{c.stamp + std::string("_a.txt")});
    }
}

TEST_F(Cli, SnapshotsOfTheSameSecondReplaceEachOther) {
    const auto clock = test::frozenClock(1709249400, "UTC");
    if (!clock)
        GTEST_SKIP() << "cannot freeze fsnap's clock here (needs libfaketime: Debian package faketime)";
    RunOptions options;
    options.environment = *clock;
    writeFile("._", "a.txt\na.txt\n");
    writeFile("a.txt", "first");
    EXPECT_EQ(runFsnap({"a.txt"}, options).exitCode, 0);
    writeFile("a.txt", "second, longer");
    const auto run = runFsnap({}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 a.txt\n");
    EXPECT_EQ(listFolder("_a.txt"), Names{"67.03.01.23.30.00_a.txt"});
    EXPECT_EQ(readFile("_a.txt/67.03.01.23.30.00_a.txt"), "second, longer");
}

}  // namespace
}  // namespace fsnap
