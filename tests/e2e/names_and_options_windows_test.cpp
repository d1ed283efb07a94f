// SPDX-License-Identifier: MIT
// The command line on Windows is one text that fsnap splits itself: the
// words must come back as they were sent, quotes, backslashes and empty
// words included.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "files/errors.hpp"
#include "messages.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

using test::listFolder;
using test::runFsnap;
using Names = std::vector<std::string>;

using NamesAndOptions = test::InFreshFolder;

// A double quote cannot stand in a Windows file name, so the source cannot
// be opened, and the message shows the name as fsnap understood it.
TEST_F(NamesAndOptions, ArgumentsKeepQuotesAndBackslashes) {
    for (const std::string name : {"a\"b", "say \"hi\"", "a\\\"b", "a\\\\\"b", "\"", "x\" y"}) {
        SCOPED_TRACE(name);
        const auto run = runFsnap({name});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.starts_with("fsnap: cannot read '" + name + "': ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(listFolder("."), Names{});
    }
}

// As Windows console programs do: "/?" is --help, whose last line
// names the README beside fsnap.exe (Windows has no man page), and the hint
// after a usage error quotes as cmd does.
TEST_F(NamesAndOptions, HelpAndHintsAsOnWindows) {
    const auto help = runFsnap({"--help"});
    const auto asked = runFsnap({"/?"});
    EXPECT_EQ(asked.exitCode, 0);
    EXPECT_EQ(asked.err, "");
    EXPECT_EQ(asked.out, help.out);
    EXPECT_NE(help.out.find("See README.txt beside fsnap.exe"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("fsnap(1)"), std::string::npos) << help.out;
    // Its paths are written as cmd takes them.
    EXPECT_NE(help.out.find("DIR\\_FILE\\YY.MM.DD.hh.mm.ss_FILE"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find('/'), std::string::npos) << help.out;

    const auto refused = runFsnap({"--dry-run"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "fsnap: '--dry-run' goes only with '--prune' or '--restore'; to snapshot a file of that name: "
              "fsnap -- "
              "\"--dry-run\"\n");
    // "/?" and "-?" anywhere before "--" ask for help, whatever else is
    // there, and even where a file would match them as wildcards.
    test::writeFile("-a", "a file a wildcard -? would match");
    for (const Names& args :
         {Names{"-?"}, Names{"a.txt", "/?"}, Names{"--list", "-?", "a.txt"}, Names{"--prune", "2", "/?"}}) {
        SCOPED_TRACE(args[args.size() - 1]);
        const auto helped = runFsnap(args);
        EXPECT_EQ(helped.exitCode, 0);
        EXPECT_EQ(helped.err, "");
        EXPECT_EQ(helped.out, help.out);
    }
    // After "--" it is a name like any other.
    const auto named = runFsnap({"--", "/?"});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(listFolder("."), Names{"-a"});
}

// An option written as other Windows programs write theirs ("/list") that
// names no file is refused, before anything is done, with the option it
// most likely means.
TEST_F(NamesAndOptions, SlashOptionsPointToTheirDoubleDashForm) {
    test::writeFile("a.txt", "a");
    const struct {
        Names args;
        std::string err;
    } cases[] = {
        {{"/list", "a.txt"}, "fsnap: options start with --: did you mean '--list'?\n"},
        {{"a.txt", "/help"}, "fsnap: options start with --: did you mean '--help'?\n"},
        {{"/lsit"}, "fsnap: options start with --: did you mean '--list'?\n"},
        {{"/recursive", "."}, "fsnap: options start with --: did you mean '--recursive'?\n"},
        {{"/prune=3", "a.txt"}, "fsnap: options start with --: did you mean '--prune'?\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto run = runFsnap(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(listFolder("."), Names{"a.txt"});
    }
    // A word far from every option is a name, as before.
    const auto run = runFsnap({"/zzzzzz-no-such-file"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.starts_with("fsnap: cannot read '\\zzzzzz-no-such-file': ")) << run.err;
}

// cmd leaves wildcards to the program: each argument with * or ? stands for
// the names it matches, in order and with its folder part; one that matches
// nothing is refused before anything is done. A watch list's lines are names as written.
TEST_F(NamesAndOptions, WildcardsInArgumentsStandForTheNamesTheyMatch) {
    struct Case {
        const char* title;
        Names args;
        Names snapshotted;  // the files that got one snapshot each
        int exitCode;
        std::string err;
    };
    const std::vector<Case> cases{
        {"a star", {"*.txt"}, {"a.txt", "b.txt"}, 0, ""},
        {"a question mark", {"?.md"}, {"c.md"}, 0, ""},
        {"in a folder", {"sub\\*.txt"}, {"sub/d.txt"}, 0, ""},
        {"after --", {"--", "b*"}, {"b.txt"}, 0, ""},
        {"beside a plain name", {"c.md", "a*"}, {"a.txt", "c.md"}, 0, ""},
        {"matching nothing", {"*.none"}, {}, 1, "fsnap: no file matches '*.none'"},
        {"matching nothing beside a name",
         {"c.md", "--", "?.none"},
         {},
         1,
         "fsnap: no file matches '?.none'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
        std::filesystem::create_directory("sub");
        for (const char* name : {"a.txt", "b.txt", "c.md", "sub/d.txt"}) test::writeFile(name, name);
        const auto run = runFsnap(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.err.empty() ? 0 : 1) << run.err;
        for (const std::string name : {"a.txt", "b.txt", "c.md", "sub/d.txt"}) {
            const bool expected =
                std::find(c.snapshotted.begin(), c.snapshotted.end(), name) != c.snapshotted.end();
            const std::string folder = name == "sub/d.txt" ? "sub/_d.txt" : "_" + name;
            const std::size_t snapshots = std::filesystem::exists(folder) ? listFolder(folder).size() : 0;
            EXPECT_EQ(snapshots, expected ? 1U : 0U) << name;
        }
    }

    // A later "fsnap *.txt" meets the snapshot folder of an earlier one
    // (_a.txt), and hidden files: what a folder's walk passes by, the
    // wildcard passes by too.
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
    test::writeFile("a.txt", "a");
    test::writeFile(".hidden.txt", "h");
    std::filesystem::create_directory("_a.txt");
    test::writeFile("_a.txt/" + test::pastStamp + "_a.txt", "a");
    const auto again = runFsnap({"*.txt"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(test::snapshotsOf("a.txt").size(), 2U);
    EXPECT_FALSE(std::filesystem::exists("_.hidden.txt"));

    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
    test::writeFile("a.txt", "a");
    test::writeFile("._", "*.txt\n");
    const auto listed = runFsnap({});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.out, "0 *.txt\n");
    EXPECT_TRUE(listed.err.starts_with("fsnap: cannot read '*.txt': ")) << listed.err;
    EXPECT_EQ(test::snapshotsOf("a.txt"), Names{});
}

// A folder named as FILE is reported as a folder, with or without a
// separator at its end, as on other systems.
TEST_F(NamesAndOptions, FolderNamedAsFileIsReportedAsAFolder) {
    std::filesystem::create_directory("sub");
    const auto run = runFsnap({"sub"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, test::folderAsSourceLine("sub"));
    EXPECT_EQ(listFolder("."), Names{"sub"});
    EXPECT_EQ(listFolder("sub"), Names{});
}

TEST_F(NamesAndOptions, EmptyArgumentNamesNoFile) {
    const auto run = runFsnap({""});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fsnap: cannot snapshot '': " + reasonText(Error::noFileName) + "\n");
    EXPECT_EQ(listFolder("."), Names{});
}

}  // namespace
}  // namespace fsnap
