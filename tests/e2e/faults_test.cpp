// Entries that cannot be snapshotted, and hostile watch lists: each failure
// is one line on standard error, the run goes on with the other entries, and
// nothing is left under a snapshot name unless it holds the complete copy.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectNeighboursSnapshotted;
using test::expectNoTemporaryFiles;
using test::expectOneErrorLine;
using test::expectOneSnapshot;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

// One more than the longest name whose snapshot file name (the 17-character
// stamp, "_" and the name) still fits the usual 255-byte limit; the folder
// name ("_" and the name) still fits.
const std::string tooLongName(238, 'n');

struct EntryFault {
    const char* title;
    std::string name;
    std::function<void()> makeFault;
    std::string errorPrefix;  // the start of the one error line
    bool earlierSnapshot;     // an earlier snapshot in the entry's folder must survive
    std::function<void()> checkAfter;
};

const EntryFault entryFaults[] = {
    {"SourceIsAFolder", "folder", [] { fs::create_directory("folder"); },
     "fsnap: cannot snapshot 'folder': ", true, [] {}},
    // The empty name makes the source "./", the working directory itself.
    {"EmptyName", "", [] {}, "fsnap: cannot snapshot '': ", true, [] {}},
    {"FolderNameTakenByAFile", "b.txt",
     [] {
         writeFile("b.txt", "b");
         writeFile("_b.txt", "a file in the folder's place");
     },
     "fsnap: cannot make snapshot folder '_b.txt': ", false,
     [] { EXPECT_EQ(readFile("_b.txt"), "a file in the folder's place"); }},
    {"MissingParentFolder", "docs/b.txt",
     [] {
         fs::create_directory("docs");
         writeFile("docs/b.txt", "b");
     },
     "fsnap: cannot make snapshot folder '_docs/b.txt': ", false, [] { EXPECT_FALSE(fs::exists("_docs")); }},
    // With _docs in place the folder can be made, but the snapshot's own
    // name then holds a slash and its folder never exists.
    {"SnapshotNameWithASlash", "docs/b.txt",
     [] {
         fs::create_directory("docs");
         fs::create_directory("_docs");
         writeFile("docs/b.txt", "b");
     },
     "fsnap: cannot snapshot 'docs/b.txt': ", false, [] { EXPECT_EQ(listFolder("_docs/b.txt"), Names{}); }},
    // The whole copy is made under the short temporary name; only putting
    // it under the snapshot's name fails.
    {"NameTooLongForASnapshotFile", tooLongName, [] { writeFile(tooLongName, "long"); },
     "fsnap: cannot snapshot '" + tooLongName + "': ", false,
     [] { EXPECT_EQ(listFolder("_" + tooLongName), Names{}); }},
};

void PrintTo(const EntryFault& fault, std::ostream* out) { *out << fault.title; }

class EntryFaults : public test::FaultRun, public testing::WithParamInterface<EntryFault> {};

TEST_P(EntryFaults, OnlyThatEntryFailsAndLeavesNoSnapshot) {
    const EntryFault& fault = GetParam();
    if (const std::string why = test::longPathsUntestable(); !why.empty() && fault.name == tooLongName)
        GTEST_SKIP() << why;
    writeNeighbours();
    writeWatchList(fault.name);
    fault.makeFault();
    fs::path earlier;
    if (fault.earlierSnapshot) earlier = plantEarlierSnapshot(fault.name);

    const auto run = runFsnap({}, options_);

    expectNeighboursSnapshotted(run, fault.name);
    expectOneErrorLine(run.err, fault.errorPrefix);
    if (fault.earlierSnapshot) {
        EXPECT_EQ(listFolder(fs::u8path("_" + fault.name)), Names{stamp_ + "_" + fault.name});
        EXPECT_EQ(readFile(earlier), earlierBytes);
    }
    fault.checkAfter();
    expectNoTemporaryFiles();
}

INSTANTIATE_TEST_SUITE_P(Faults, EntryFaults, testing::ValuesIn(entryFaults),
                         [](const auto& test) { return std::string(test.param.title); });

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
    // such a name, so only its folder fails.
    {"LongestLineIsAnEntry",
     longestLine + "\na.txt\n",
     "0 " + longestLine + "\n1 a.txt\n",
     "fsnap: cannot make snapshot folder '_" + longestLine + "': ",
     "",
     {"a.txt"}},
    {"OneByteLongerEndsTheList",
     "a.txt\n" + longestLine + "x\nc.txt\n",
     "0 a.txt\n",
     "fsnap: cannot read watch list '._': line longer than 65535 bytes\n",
     "",
     {"a.txt"}},
    {"ByteOrderMarkBelongsToTheFirstName",
     "\xEF\xBB\xBF"
     "a.txt\nc.txt\n",
     "0 \xEF\xBB\xBF"
     "a.txt\n1 c.txt\n",
     "fsnap: cannot snapshot '\xEF\xBB\xBF"
     "a.txt': ",
     "",
     {"c.txt"}},
    // Without LF the whole file is one name, less its final CR. Whether its
    // folder or its copy fails depends on the file system's rules for CR.
    {"CrOnlyLineEndsMakeOneName",
     "a.txt\rc.txt\r",
     "0 a.txt\rc.txt\n",
     "fsnap: cannot ",
     "a.txt\rc.txt': ",
     {}},
};

void PrintTo(const HostileList& list, std::ostream* out) { *out << list.title; }

class HostileLists : public test::FaultRun, public testing::WithParamInterface<HostileList> {};

TEST_P(HostileLists, AreReadByTheLineRulesAndTheRunGoesOn) {
    const HostileList& list = GetParam();
    writeNeighbours();
    writeFile("._", list.list);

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
    expectNoTemporaryFiles();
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
        if (!line.starts_with("fsnap: cannot snapshot 'missing': ")) {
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
