// SPDX-License-Identifier: MIT
// Entries that cannot be snapshotted, and hostile watch lists: each failure
// is one line on standard error, the run goes on with the other entries, and
// a failed entry leaves the tree as it was.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entry_faults.hpp"
#include "system_behaviour.hpp"
#include "tree.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::EntryFault;
using test::EntryFaults;
using test::expectNeighboursSnapshotted;
using test::expectOneErrorLine;
using test::expectOneSnapshot;
using test::Failure;
using test::failureText;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::Tree;
using test::treeOf;
using test::without;
using test::writeFile;
using Names = std::vector<std::string>;

// One more than the longest name whose snapshot file name (the 17-character
// stamp, "_" and the name) still fits the usual 255-byte limit; the folder
// name ("_" and the name) still fits.
const std::string tooLongName(238, 'n');

const std::string noFileName = "names a folder, not a file";

const EntryFault entryFaults[] = {
    {"SourceIsAFolder", "folder", [] { fs::create_directory("folder"); }, test::folderAsSourceLine("folder")},
    {"MissingFile", "missing.txt", [] {},
     "fsnap: cannot read 'missing.txt': " + failureText(Failure::noSuchFile) + "\n"},
    {"MissingFolder", "nowhere/b.txt", [] {},
     "fsnap: cannot read 'nowhere/b.txt': " + failureText(Failure::noSuchFolder) + "\n", false},
    {"NameTooLongForASnapshotFile",
     tooLongName,
     [] { writeFile(tooLongName, "long"); },
     "fsnap: cannot snapshot '" + tooLongName +
         "': the snapshot's name (the stamp and '_' added) would be too long for the file system\n",
     false,
     {},
     {},
     test::longPathsUntestable},
    // Names of no file are refused before anything is looked at.
    {"EmptyName", "", [] {}, "fsnap: cannot snapshot '': " + noFileName + "\n"},
    {"Dot", ".", [] {}, "fsnap: cannot snapshot '.': " + noFileName + "\n", false},
    {"DotDot", "..", [] {}, "fsnap: cannot snapshot '..': " + noFileName + "\n", false},
    {"TrailingSeparator", "docs/", [] { fs::create_directory("docs"); },
     "fsnap: cannot snapshot 'docs/': " + noFileName + "\n", false},
    {"DotInAFolder", "docs/.", [] { fs::create_directory("docs"); },
     "fsnap: cannot snapshot 'docs/.': " + noFileName + "\n", false},
};

TEST_P(EntryFaults, OnlyThatEntryFailsAndTheTreeStaysAsItWas) {
    const EntryFault& fault = *GetParam().fault;
    if (fault.untestable)
        if (const std::string why = fault.untestable(); !why.empty()) GTEST_SKIP() << why;
    writeNeighbours();
    writeWatchList(fault.name);
    fault.makeFault();
    if (GetParam().withFolder) plantEarlierSnapshot(fault.name);
    if (fault.adjust) fault.adjust(options_);
    const Tree before = treeOf();

    const auto run = fault.run ? fault.run(options_) : runFsnap({}, options_);

    expectNeighboursSnapshotted(run, fault.name);
    EXPECT_EQ(run.err, fault.errorLine);
    EXPECT_EQ(without(treeOf(), {"_a.txt", "_c.txt"}), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, EntryFaults, testing::ValuesIn(test::runsOf(entryFaults)), test::nameOfRun);

struct HostileList {
    const char* title;
    std::string list;
    std::string out;    // the progress lines
    std::string error;  // how the one error line starts
    std::string names;  // what it names
    Names snapshotted;  // of a.txt and c.txt
};

const std::string longestLine(65535, 'x');

const HostileList hostileLists[] = {
    // The longest line is an entry like any other; no file system takes
    // such a name.
    {"LongestLineIsAnEntry",
     longestLine + "\na.txt\n",
     "0 " + longestLine + "\n1 a.txt\n",
     "fsnap: cannot read '" + longestLine + "': ",
     "",
     {"a.txt"}},
    {"OneByteLongerEndsTheList",
     "a.txt\n" + longestLine + "x\nc.txt\n",
     "0 a.txt\n",
     "fsnap: cannot read watch list '._': line longer than 65535 bytes\n",
     "",
     {"a.txt"}},
    // Only a mark at the very start of the list is dropped; elsewhere it is
    // part of a name, and shown as escapes in the message.
    {"ByteOrderMarkInsideIsPartOfTheName",
     "a.txt\n\xEF\xBB\xBF"
     "c.txt\n",
     "0 a.txt\n1 \xEF\xBB\xBF"
     "c.txt\n",
     "fsnap: cannot read '\\xEF\\xBB\\xBFc.txt': " + failureText(Failure::noSuchFile) + "\n",
     "",
     {"a.txt"}},
    // Without LF the whole file is one name, less its final CR.
    {"CrOnlyLineEndsMakeOneName",
     "a.txt\rc.txt\r",
     "0 a.txt\rc.txt\n",
     "fsnap: cannot read 'a.txt\\x0Dc.txt': ",
     "",
     {}},
};

void PrintTo(const HostileList& list, std::ostream* out) { *out << list.title; }

class HostileLists : public test::FaultRun, public testing::WithParamInterface<HostileList> {};

TEST_P(HostileLists, AreReadByTheLineRulesAndTheRunGoesOn) {
    const HostileList& list = GetParam();
    writeNeighbours();
    writeFile("._", list.list);
    const Tree before = treeOf();

    const auto run = runFsnap({}, options_);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, list.out);
    expectOneErrorLine(run.err, list.error);
    EXPECT_NE(run.err.find(list.names), std::string::npos) << run.err;
    for (const char* name : {"a.txt", "c.txt"}) {
        SCOPED_TRACE(name);
        const bool wanted =
            std::find(list.snapshotted.begin(), list.snapshotted.end(), name) != list.snapshotted.end();
        if (wanted)
            expectOneSnapshot(name, readFile(name));
        else
            EXPECT_FALSE(fs::exists("_" + std::string(name)));
    }
    EXPECT_EQ(without(treeOf(), {"_a.txt", "_c.txt"}), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileLists, testing::ValuesIn(hostileLists),
                         [](const auto& test) { return std::string(test.param.title); });

class Faults : public test::FaultRun {};

// A long list is processed entry by entry to its end, each failure reported.
TEST_F(Faults, HundredThousandEntries) {
    writeNeighbours();
    std::string list;
    std::string out;
    for (int i = 0; i < 99999; ++i) {
        list += "missing\n";
        out += std::to_string(i) + " missing\n";
    }
    list += "a.txt";
    out += "99999 a.txt\n";
    writeFile("._", list);

    const auto run = runFsnap({}, options_);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, out);
    std::istringstream err(run.err);
    std::size_t lines = 0;
    for (std::string line; std::getline(err, line); ++lines) {
        if (!line.starts_with("fsnap: cannot read 'missing': ")) {
            ADD_FAILURE() << "line " << lines << ": " << line;
            break;
        }
    }
    EXPECT_EQ(lines, 99999u);
    EXPECT_TRUE(run.err.ends_with("\n"));
    expectOneSnapshot("a.txt", "first entry");
}

}  // namespace
}  // namespace fsnap
