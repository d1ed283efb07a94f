// SPDX-License-Identifier: MIT
// Where a snapshot goes and what it is called: its folder beside the file,
// however the file's path is written; names of no file refused; names in
// any script kept; the stamp read from the local clock.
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
using test::expectOneSnapshotIn;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::RunOptions;
using test::utf8;
using test::writeFile;
using Names = std::vector<std::string>;

using Naming = test::InFreshFolder;

// A name with folders has its snapshot folder beside the file, in the
// file's own folder, whichever way the folder is written.
TEST_F(Naming, NamesWithFoldersAreSnapshottedBesideTheFile) {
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
        expectOneSnapshotIn(c.snapshots, c.file, c.bytes);
        fs::remove_all(fs::u8path(c.snapshots));
    }
    // Nothing was made anywhere else.
    EXPECT_EQ(listFolder("."), (Names{"docs", "up.txt", "work"}));
    EXPECT_EQ(listFolder("docs"), (Names{"abs.txt", "deep", "plan.md"}));
    EXPECT_EQ(listFolder("docs/deep"), Names{"x.txt"});
    EXPECT_EQ(listFolder("work"), Names{});
}

// "../x.txt" from a folder below: the snapshots go beside x.txt, above.
TEST_F(Naming, NameInTheParentFolder) {
    writeFile("x.txt", "x");
    fs::create_directory("work");
    fs::current_path("work");
    const auto run = runFsnap({"../x.txt"});
    fs::current_path("..");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    expectOneSnapshot("x.txt", "x");
    EXPECT_EQ(listFolder("work"), Names{});
}

// Names whose last part names no file fail, each on its own, and make
// nothing.
TEST_F(Naming, NamesOfNoFileAreRefused) {
    fs::create_directory("docs");
    writeFile("docs/a.txt", "a");
    const Names names{"docs/", ".", "..", "", "docs/.", "docs/..", "docs//"};
    Names args{"--"};
    args.insert(args.end(), names.begin(), names.end());
    args.push_back("docs/a.txt");
    const auto run = runFsnap(args);
    EXPECT_EQ(run.exitCode, 1);
    std::string err;
    // Each spelling of a folder gets the hint; the empty name spells none.
    for (const auto& name : names)
        err += "fsnap: cannot snapshot '" + test::shownPath(name) + "': names a folder, not a file" +
               (name.empty() ? "" : " (--recursive takes the files in it)") + "\n";
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(listFolder("."), Names{"docs"});
    EXPECT_EQ(listFolder("docs"), (Names{"_a.txt", "a.txt"}));
}

// UTF-8 names (two-, three- and four-byte characters) reach the file system
// as the same names, from the command line and from the watch list.
TEST_F(Naming, NonAsciiNamesKeepTheirCharacters) {
    const std::string resume = "r\xC3\xA9sum\xC3\xA9.txt";        // résumé.txt
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";  // 日本.txt
    const std::string emoji = "\xF0\x9F\x93\x84 notes.txt";       // 📄 notes.txt
    for (const auto& name : {resume, japanese, emoji}) writeFile(fs::u8path(name), name);
    writeFile("._", japanese + "\r\n" + emoji + "\r\n");

    const auto byName = runFsnap({resume});
    EXPECT_EQ(byName.exitCode, 0) << byName.err;
    expectOneSnapshot(resume, resume);

    const auto byList = runFsnap({});
    EXPECT_EQ(byList.exitCode, 0) << byList.err;
    EXPECT_EQ(byList.out, "0 " + japanese + "\n1 " + emoji + "\n");
    expectOneSnapshot(japanese, japanese);
    expectOneSnapshot(emoji, emoji);
}

TEST_F(Naming, ExistingFolderIsReusedAndKeepsEarlierSnapshots) {
    writeFile("a.txt", "new");
    fs::create_directory("_a.txt");
    writeFile("_a.txt/" + test::pastStamp + "_a.txt", "old");
    const auto run = runFsnap({"a.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Names files = listFolder("_a.txt");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(readFile("_a.txt/" + test::pastStamp + "_a.txt"), "old");
}

// The stamp is the local wall-clock time of the run, year moved 543 ahead.
TEST_F(Naming, StampComesFromTheLocalClock) {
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
        if (!clock) GTEST_SKIP() << test::clockUnavailable;
        fs::remove_all("_a.txt");
        RunOptions options;
        options.environment = *clock;
        const auto run = runFsnap({"a.txt"}, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(listFolder("_a.txt"), Names{c.stamp + std::string("_a.txt")});
    }
}

}  // namespace
}  // namespace fsnap
