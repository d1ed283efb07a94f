// SPDX-License-Identifier: MIT
// Failures leave nothing behind: an entry that cannot be snapshotted is one
// line on standard error, the run goes on with the other entries, and the
// tree is left exactly as it was, no folder made and a folder that was there
// untouched with its earlier snapshot.
#include <filesystem>
#include <string>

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
using test::Failure;
using test::failureText;
using test::runFsnap;
using test::Tree;
using test::treeOf;
using test::without;
using test::writeFile;

// One more than the longest name whose snapshot file name (the 17-character
// stamp, "_" and the name) still fits the usual 255-byte limit; the folder
// name ("_" and the name) still fits.
const std::string tooLongName(238, 'n');

const std::string noFileName = "names a folder, not a file";
const std::string folderHint = " (--recursive takes the files in it)";

const EntryFault entryFaults[] = {
    {"SourceIsAFolder", "folder", [] { fs::create_directory("folder"); }, test::folderAsSourceLine("folder")},
    {"MissingFile", "missing.txt", [] {},
     "fsnap: cannot read 'missing.txt': " + failureText(Failure::noSuchFile) + "\n"},
    {"MissingFolder", "nowhere/b.txt", [] {},
     "fsnap: cannot read '" + test::shownPath("nowhere/b.txt") + "': " + failureText(Failure::noSuchFolder) +
         "\n",
     false},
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
    {"Dot", ".", [] {}, "fsnap: cannot snapshot '.': " + noFileName + folderHint + "\n", false},
    {"DotDot", "..", [] {}, "fsnap: cannot snapshot '..': " + noFileName + folderHint + "\n", false},
    {"DotInAFolder", "docs/.", [] { fs::create_directory("docs"); },
     "fsnap: cannot snapshot '" + test::shownPath("docs/.") + "': " + noFileName + folderHint + "\n", false},
    // The snapshot folder's name is taken by a file, which stays as it is.
    {"FolderNameTakenByAFile", "b.txt",
     [] {
         writeFile("b.txt", "b");
         writeFile("_b.txt", "not a folder");
     },
     "fsnap: cannot snapshot 'b.txt': its snapshot folder '_b.txt' is not a folder\n", false},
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

INSTANTIATE_TEST_SUITE_P(Failures, EntryFaults, testing::ValuesIn(test::runsOf(entryFaults)),
                         test::nameOfRun);

}  // namespace
}  // namespace fsnap
