// fsnap run as a user runs it: in a fresh directory, checking standard
// output byte for byte, standard error, the exit status and the files left.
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

const std::string stampPattern = R"(\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d)";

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

TEST_F(Cli, ExtraArgumentsAreIgnored) {
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    const auto run = runFsnap({"a.txt", "b.txt"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
    EXPECT_FALSE(fs::exists("_b.txt"));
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
        if (name.ends_with(' ') && !test::trailingBlanksKept()) {
            // The folder is made (as "_init"), but no snapshot path can
            // pass through a folder named "_init ".
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(fs::is_directory("_" + name));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(onlySnapshot(name), name);
        }
        EXPECT_FALSE(fs::exists("._"));
        // Names that differ only in case are one file where case is ignored.
        fs::remove_all("_" + name);
        fs::remove(name);
    }
}

TEST_F(Cli, MissingFileIsReportedAndItsFolderStays) {
    const auto run = runFsnap({"missing.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fsnap: cannot snapshot 'missing.txt': " + failureText(Failure::noSuchFile) + "\n");
    EXPECT_TRUE(fs::is_directory("_missing.txt"));
    EXPECT_EQ(listFolder("_missing.txt"), Names{});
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

TEST_F(Cli, NameWithASlashMakesNoSnapshot) {
    fs::create_directory("docs");
    writeFile("docs/a.txt", "a");
    const auto run = runFsnap({"docs/a.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fsnap: cannot make snapshot folder '_docs/a.txt': " +
                           failureText(Failure::noSuchFolder) + "\n");
    EXPECT_EQ(listFolder("."), Names{"docs"});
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
    // An empty line names the working directory itself, which cannot be
    // read; the missing file has no source; the NUL name must not be cut to
    // "a.txt".
    writeFile("._", std::string("a.txt\n\nmissing\na.txt\0evil\nc.txt\n", 32));
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, std::string("0 a.txt\n1 \n2 missing\n3 a.txt\0evil\n4 c.txt\n", 42));
    EXPECT_EQ(run.err, "fsnap: cannot snapshot '': " + failureText(Failure::folderAsSource) + "\n" +
                           "fsnap: cannot snapshot 'missing': " + failureText(Failure::noSuchFile) + "\n" +
                           "fsnap: cannot make snapshot folder '_a.txt" + std::string(1, '\0') +
                           "evil': " + failureText(Failure::nulInName) + "\n");
    EXPECT_EQ(onlySnapshot("a.txt"), "a");
    EXPECT_EQ(onlySnapshot("c.txt"), "c");
    EXPECT_EQ(listFolder("_"), Names{});
    EXPECT_EQ(listFolder("_missing"), Names{});
    EXPECT_EQ(listFolder("."), (Names{"._", "_", "_a.txt", "_c.txt", "_missing", "a.txt", "c.txt"}));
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
         "fsnap: cannot snapshot 'missing': " + failureText(Failure::noSuchFile) + "\n"},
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
