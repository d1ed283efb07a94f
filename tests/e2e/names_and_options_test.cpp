// SPDX-License-Identifier: MIT
// The words on fsnap's command line: each name snapshotted in turn, whatever
// it looks like once it is a name ("init" after a name, "--help" after
// "--"), options read wherever they stand, and --help, --version and "--".
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/names.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::Failure;
using test::failureText;
using test::isSnapshotName;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::RunOptions;
using test::writeFile;
using Names = std::vector<std::string>;

// A name as the file system keeps it: where a name cannot end in a blank,
// the file, its folder and its snapshots all go without it.
std::string kept(const std::string& name) {
    return test::trailingBlanksKept() ? name : name.substr(0, name.find_last_not_of(' ') + 1);
}

struct NameModeCase {
    const char* title;
    std::map<std::string, std::string> files;  // made before the run: name -> bytes
    Names args;
    int exitCode;
    std::string err;
    Names snapshotted;  // of the files above, each with its snapshot of their bytes
    Names left;         // everything in the folder afterwards
};

void PrintTo(const NameModeCase& c, std::ostream* out) { *out << c.title; }

const std::string noSuchFile = failureText(Failure::noSuchFile);

const NameModeCase nameModeCases[] = {
    {"OneFile",
     {{"report.txt", std::string("contents\r\nwith\0bytes", 20)}},
     {"report.txt"},
     0,
     "",
     {"report.txt"},
     {"_report.txt", "report.txt"}},
    {"SeveralNamesThatAllSucceed",
     {{"a.txt", "a"}, {"b.txt", "b"}},
     {"a.txt", "b.txt"},
     0,
     "",
     {"a.txt", "b.txt"},
     {"_a.txt", "_b.txt", "a.txt", "b.txt"}},
    // A failure in the middle is reported and the rest go on; a name given
    // twice within a second gets one snapshot, the second replacing the
    // first.
    {"SeveralNamesOneMissing",
     {{"a.txt", "a"}, {"b.txt", "b"}, {"init", "a file named init"}},
     {"a.txt", "missing.txt", "b.txt", "init", "a.txt"},
     1,
     "fsnap: cannot read 'missing.txt': " + noSuchFile + "\n",
     {"a.txt", "b.txt", "init"},
     {"_a.txt", "_b.txt", "_init", "a.txt", "b.txt", "init"}},
    // A typo makes nothing: no folder is left behind.
    {"MissingFile", {}, {"missing.txt"}, 1, "fsnap: cannot read 'missing.txt': " + noSuchFile + "\n", {}, {}},
    {"ArgumentWithBlanksIsOneName",
     {{"my file.txt", "mine"}, {"my", "not this"}},
     {"my file.txt"},
     0,
     "",
     {"my file.txt"},
     {"_my file.txt", "my", "my file.txt"}},
    // Only exact "init" as the first word is the mode word; the watch list
    // is never made here.
    {"InitInCapitals", {{"INIT", "INIT"}}, {"INIT"}, 0, "", {"INIT"}, {"INIT", "_INIT"}},
    {"InitCapitalised", {{"Init", "Init"}}, {"Init"}, 0, "", {"Init"}, {"Init", "_Init"}},
    {"InitWithABlank", {{"init ", "init "}}, {"init "}, 0, "", {"init "}, {"_init ", "init "}},
    {"InitAfterANameIsAName",
     {{"a.txt", "a"}, {"init", "i"}},
     {"a.txt", "init"},
     0,
     "",
     {"a.txt", "init"},
     {"_a.txt", "_init", "a.txt", "init"}},
    // Options stand anywhere: a wrong one after the names stops the run
    // before any of them is snapshotted.
    {"AnOptionAfterANameIsReadFirst",
     {{"a.txt", "a"}, {"--lst", "l"}},
     {"a.txt", "--lst"},
     1,
     "fsnap: unknown option '--lst' (did you mean '--list'?); to snapshot a file of that name: fsnap -- "
     "'--lst'\n",
     {},
     {"--lst", "a.txt"}},
    {"OptionsAfterDoubleDashAreNames",
     {{"a.txt", "a"}, {"--help", "h"}},
     {"a.txt", "--", "--help", "--version"},
     1,
     "fsnap: cannot read '--version': " + noSuchFile + "\n",
     {"a.txt", "--help"},
     {"--help", "_--help", "_a.txt", "a.txt"}},
    // After "--" every argument is a name, mode words and options included.
    {"DoubleDashMakesEveryArgumentAName",
     {{"init", "file init"},
      {"--help", "file --help"},
      {"--version", "file --version"},
      {"--", "file --"},
      {"-x", "file -x"}},
     {"--", "init", "--help", "--version", "--", "-x"},
     0,
     "",
     {"init", "--help", "--version", "--", "-x"},
     {"--", "--help", "--version", "-x", "_--", "_--help", "_--version", "_-x", "_init", "init"}},
    {"DoubleDashAloneIsAFailure",
     {},
     {"--"},
     1,
     "fsnap: nothing to snapshot: no file name after '--' (see fsnap --help)\n",
     {},
     {}},
};

class NameMode : public test::InFreshFolder, public testing::WithParamInterface<NameModeCase> {};

// Each name in order, each with its own snapshot; nothing on standard
// output; the sources stay as they were.
TEST_P(NameMode, SnapshotsEachNameInTurn) {
    const NameModeCase& c = GetParam();
    for (const auto& [name, bytes] : c.files) writeFile(fs::u8path(name), bytes);
    // On a frozen clock a name given twice falls into one second for sure.
    const auto clock = test::frozenClock(test::frozenTime, "UTC");
    RunOptions options;
    if (clock) options.environment = *clock;

    const auto run = runFsnap(c.args, options);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, test::withShellQuotes(c.err));
    for (const auto& name : c.snapshotted) {
        SCOPED_TRACE(name);
        const std::string& bytes = c.files.at(name);
        const auto given = std::count(c.args.begin(), c.args.end(), name);
        if (clock || given == 1) {
            test::expectOneSnapshot(kept(name), bytes);
            continue;
        }
        // A running clock may turn between two snapshots of one name.
        const Names files = listFolder(fs::u8path("_" + kept(name)));
        EXPECT_TRUE(!files.empty() && std::ssize(files) <= given) << files.size();
        for (const auto& file : files) {
            EXPECT_TRUE(isSnapshotName(file, kept(name))) << file;
            EXPECT_EQ(readFile(fs::u8path("_" + kept(name) + "/" + file)), bytes);
        }
    }
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(readFile(fs::u8path(name)), bytes) << name;
    Names left;
    for (const auto& name : c.left) left.push_back(kept(name));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(listFolder("."), left);
}

INSTANTIATE_TEST_SUITE_P(NamesAndOptions, NameMode, testing::ValuesIn(nameModeCases),
                         [](const auto& c) { return std::string(c.param.title); });

using NamesAndOptions = test::InFreshFolder;

TEST_F(NamesAndOptions, HelpDescribesTheModesAndOptions) {
    for (const Names& args : {Names{"--help"}, Names{"--help", "a.txt"}}) {
        const auto run = runFsnap(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        for (const char* part :
             {"Usage: fsnap [OPTION...] [--] [FILE...]", "fsnap init", "watch list", "--help", "--version",
              "--list", "--restore", "--prune POLICY", "--watch", "--changed", "--keep POLICY",
              "--settle SECONDS", "--dry-run", "Exit status", "for more"})
            EXPECT_NE(run.out.find(part), std::string::npos) << part << " missing from:\n" << run.out;
        // The paths with this system's separator.
        const std::string folder =
            std::string("DIR") + platform::separator() + "_FILE" + platform::separator();
        EXPECT_NE(run.out.find(folder), std::string::npos) << run.out;
        EXPECT_TRUE(run.out.ends_with("\n"));
    }
    EXPECT_EQ(listFolder("."), Names{});
}

TEST_F(NamesAndOptions, VersionIsTheProjectVersion) {
    const auto run = runFsnap({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "fsnap " FSNAP_VERSION "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(listFolder("."), Names{});
}

}  // namespace
}  // namespace fsnap
