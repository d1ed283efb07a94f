// SPDX-License-Identifier: MIT
// The watch list "._": made and emptied by "fsnap init", read by plain
// "fsnap" entry by entry with a progress line each, by its line rules (line
// ends, byte-order marks, the longest line), a failed entry reported and the
// rest taken.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.hpp"
#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "system_behaviour.hpp"
#include "tree.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectOneErrorLine;
using test::expectOneSnapshot;
using test::Failure;
using test::failureText;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::RunOptions;
using test::shownPath;
using test::Tree;
using test::treeOf;
using test::utf8;
using test::without;
using test::writeFile;
using Names = std::vector<std::string>;

using WatchList = test::InFreshFolder;

TEST_F(WatchList, InitCreatesOrEmptiesIt) {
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
TEST_F(WatchList, InitEmptiesItInPlace) {
    writeFile("._", "a.txt\n");
    std::error_code ec;
    fs::create_hard_link("._", "other link", ec);
    if (ec) GTEST_SKIP() << "cannot make a hard link here: " << ec.message();
    const auto run = runFsnap({"init"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile("._"), "");
    EXPECT_EQ(readFile("other link"), "");
}

TEST_F(WatchList, InitThatCannotWriteIsReported) {
    fs::create_directory("._");
    const auto run = runFsnap({"init"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("fsnap: cannot write watch list '._': ")) << run.err;
}

TEST_F(WatchList, EveryEntryIsSnapshottedInOrder) {
    writeFile("a.txt", "first");
    writeFile("b.txt", "second");
    writeFile("._", "a.txt\r\nb.txt\r\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 b.txt\n");
    EXPECT_EQ(run.err, "");
    expectOneSnapshot("a.txt", "first");
    expectOneSnapshot("b.txt", "second");
}

TEST_F(WatchList, MissingListIsReportedAndNothingIsMade) {
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "fsnap: cannot read watch list '._': " + failureText(Failure::noSuchFile) + "\n");
    EXPECT_EQ(listFolder("."), Names{});
}

TEST_F(WatchList, EmptyListDoesNothing) {
    writeFile("._", "");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(listFolder("."), Names{"._"});
}

TEST_F(WatchList, CanNameItself) {
    writeFile("._", "._\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 ._\n");
    expectOneSnapshot("._", "._\n");
}

// The watch list names files relative to the folder that holds it; each
// progress line shows the entry as written, with the system's separator.
TEST_F(WatchList, EntriesWithFolders) {
    fs::create_directory("docs");
    writeFile("docs/plan.md", "plan");
    writeFile("a.txt", "a");
    const std::string absolute = utf8(fs::absolute("docs/plan.md"));
    writeFile("._", "docs/plan.md\r\n./a.txt\n" + absolute + "\ndocs/\n");
    // A frozen clock gives both snapshots of plan.md one second, and so one
    // name; on a running clock they may fall into two seconds.
    const auto clock = test::frozenClock(test::frozenTime, "UTC");
    RunOptions options;
    if (clock) options.environment = *clock;
    const auto run = runFsnap({}, options);
    // "docs/" names the files under docs.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, shownPath("0 docs/plan.md\n1 ./a.txt\n2 " + absolute + "\n3 docs/plan.md\n"));
    EXPECT_EQ(run.err, "");
    // The relative and the absolute name lead to the same snapshot folder.
    const Names plans = listFolder("docs/_plan.md");
    if (clock) {
        EXPECT_EQ(plans, Names{test::frozenStamp + "_plan.md"});
    }
    EXPECT_TRUE(!plans.empty() && plans.size() <= 2) << plans.size();
    for (const auto& plan : plans) EXPECT_EQ(readFile("docs/_plan.md/" + plan), "plan");
    expectOneSnapshot("a.txt", "a");
    EXPECT_EQ(listFolder("."), (Names{"._", "_a.txt", "a.txt", "docs"}));
}

// Byte-order marks at the start of the list, as Windows tools write them:
// UTF-8's is dropped, and a UTF-16 list gives the same names as UTF-8.
TEST_F(WatchList, ByteOrderMarkAtTheStart) {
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
        expectOneSnapshot("a.txt", "a");
        expectOneSnapshot(resume, "r");
        fs::remove_all("_a.txt");
        fs::remove_all(fs::u8path("_" + resume));
    }
}

TEST_F(WatchList, FailedEntriesAreReportedAndTheRestGoOn) {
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
    expectOneSnapshot("a.txt", "a");
    expectOneSnapshot("c.txt", "c");
    EXPECT_EQ(listFolder("."), (Names{"._", "_a.txt", "_c.txt", "a.txt", "c.txt"}));
}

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
    // A longer line ends the list; the entries before it are taken.
    {"OneByteLongerEndsTheList",
     "a.txt\n" + longestLine + "x\nc.txt\n",
     "0 a.txt\n",
     "fsnap: cannot read watch list '._': line longer than 65535 bytes\n",
     "",
     {"a.txt"}},
    {"FarLongerEndsTheList",
     "a.txt\n" + std::string(70000, 'x') + "\nc.txt\n",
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

INSTANTIATE_TEST_SUITE_P(WatchList, HostileLists, testing::ValuesIn(hostileLists),
                         [](const auto& test) { return std::string(test.param.title); });

using LongWatchList = test::FaultRun;

// A long list is processed entry by entry to its end, each failure reported.
TEST_F(LongWatchList, HundredThousandEntries) {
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
    // Under Wine on a busy machine this takes minutes.
    options_.runLimitSeconds = 600;

    const auto run = runFsnap({}, options_);

    EXPECT_EQ(run.exitCode, 1) << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 200));
    EXPECT_TRUE(test::sameBytes(run.out, out)) << "the progress lines";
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
