// SPDX-License-Identifier: MIT
// The same-second rule: a file at the snapshot's name that was written in
// this second (or the one before) is an earlier snapshot of this very
// moment, and the new snapshot replaces it; anything else at that name (an
// older snapshot whose stamp repeats, a link, a folder, a FIFO) is kept, and
// the next second's name is used. libfaketime sets fsnap's clock; file times
// stay the file system's own.
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "system_behaviour.hpp"
#include "tree.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::frozenClock;
using test::listFolder;
using test::pendingFilesLeft;
using test::readFile;
using test::runFsnap;
using test::RunOptions;
using test::setModificationTime;
using test::tickingClock;
using test::writeFile;
using Names = std::vector<std::string>;

using SameSecond = test::InFreshFolder;

// Within one second the later snapshot replaces the earlier one, from the
// command line and between two entries of one watch list alike.
TEST_F(SameSecond, LaterSnapshotReplacesTheEarlier) {
    const auto clock = frozenClock(test::frozenTime, "UTC");
    if (!clock) GTEST_SKIP() << test::clockUnavailable;
    RunOptions options;
    options.environment = *clock;
    writeFile("._", "a.txt\na.txt\n");
    writeFile("a.txt", "first");
    EXPECT_EQ(runFsnap({"a.txt"}, options).exitCode, 0);
    writeFile("a.txt", "second, longer");
    const auto run = runFsnap({}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 a.txt\n");
    EXPECT_EQ(listFolder("_a.txt"), Names{test::frozenStamp + "_a.txt"});
    EXPECT_EQ(readFile("_a.txt/" + test::frozenStamp + "_a.txt"), "second, longer");
    EXPECT_EQ(pendingFilesLeft(), Names{});
}

// Two moments that give the same stamp: the later snapshot takes the next
// second's stamp, and both versions survive, each with its own bytes.
TEST_F(SameSecond, DifferentMomentsWithOneStampAreBothKept) {
    const struct {
        const char* title;
        const char* zone;
        long long first;
        long long second;
        const char* stamp;  // of both moments
        const char* next;   // the second snapshot's
    } cases[] = {
        // No shifted year is a leap year: 29 February is stamped 1 March.
        {"29 February and 1 March", "UTC", 1835445600, 1835532000, "71.03.01.14.00.00", "71.03.01.14.00.01"},
        // 02:30 summer time, and an hour later 02:30 again in winter time.
        {"the repeated hour when summer time ends", "Europe/Berlin", 1824942600, 1824946200,
         "70.10.31.02.30.00", "70.10.31.02.30.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all("_f.txt");
        const auto first = frozenClock(c.first, c.zone);
        const auto second = tickingClock(c.second, c.zone);
        if (!first || !second) GTEST_SKIP() << test::clockUnavailable;
        writeFile("f.txt", "version 1");
        RunOptions options;
        options.environment = *first;
        const auto run1 = runFsnap({"f.txt"}, options);
        ASSERT_EQ(run1.exitCode, 0) << run1.err;
        const std::string older = std::string("_f.txt/") + c.stamp + "_f.txt";
        ASSERT_EQ(listFolder("_f.txt"), Names{std::string(c.stamp) + "_f.txt"});
        // The first snapshot was written at its own moment.
        setModificationTime(older, c.first);

        writeFile("f.txt", "version 2, a little longer");
        options.environment = *second;
        const auto run2 = runFsnap({"f.txt"}, options);

        EXPECT_EQ(run2.exitCode, 0) << run2.err;
        EXPECT_EQ(listFolder("_f.txt"),
                  (Names{std::string(c.stamp) + "_f.txt", std::string(c.next) + "_f.txt"}));
        EXPECT_EQ(readFile(older), "version 1");
        EXPECT_EQ(readFile(std::string("_f.txt/") + c.next + "_f.txt"), "version 2, a little longer");
    }
}

// An entry at the stamp's name that is not a file is nobody's snapshot to
// replace, however new it is: it stays as it is, and the next second's name
// is used. (A link is followed: one that leads nowhere is no file either.)
TEST_F(SameSecond, EntryThatIsNoFileIsKept) {
    const auto clock = tickingClock(1835445600, "UTC");
    if (!clock) GTEST_SKIP() << test::clockUnavailable;
    const std::string atName = "_f.txt/71.03.01.14.00.00_f.txt";
    const std::string next = "71.03.01.14.00.01_f.txt";
    const struct {
        const char* title;
        std::function<std::string()> make;  // makes the entry; says why it cannot
    } cases[] = {
        {"a link that leads nowhere",
         [&] {
             std::error_code ec;
             fs::create_symlink("nowhere", atName, ec);
             return ec ? "cannot make a link: " + ec.message() : std::string();
         }},
        {"an empty folder",
         [&] {
             fs::create_directory(atName);
             return std::string();
         }},
        {"a folder with a file in it",
         [&] {
             fs::create_directory(atName);
             writeFile(atName + "/inside.txt", "inside");
             return std::string();
         }},
        {"a FIFO", [&] { return test::makeFifo(atName); }},
    };
    writeFile("f.txt", "bytes");
    RunOptions options;
    options.environment = *clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all("_f.txt");
        fs::create_directory("_f.txt");
        if (const std::string why = c.make(); !why.empty()) {
            std::cout << "[ note     ] " << c.title << " not tested: " << why << "\n";
            continue;
        }
        const test::Tree before = test::treeOf("_f.txt");

        const auto run = runFsnap({"f.txt"}, options);

        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(listFolder("_f.txt"), (Names{"71.03.01.14.00.00_f.txt", next}));
        EXPECT_EQ(test::without(test::treeOf("_f.txt"), {next}), before);
        if (fs::is_regular_file("_f.txt/" + next)) {
            EXPECT_EQ(readFile("_f.txt/" + next), "bytes");
        }
        EXPECT_EQ(pendingFilesLeft(), Names{});
    }
}

// A clock that stands still never reaches a free name: after the later
// seconds the entry fails, and the older snapshot is left as it was.
TEST_F(SameSecond, ClockThatStandsStillFailsWithoutReplacingAnOlderSnapshot) {
    const auto clock = frozenClock(1835445600, "UTC");
    if (!clock) GTEST_SKIP() << test::clockUnavailable;
    fs::create_directory("_f.txt");
    const std::string older = "_f.txt/71.03.01.14.00.00_f.txt";
    writeFile(older, "an older snapshot");
    setModificationTime(older, 1835445600 - 86400);
    writeFile("f.txt", "new bytes");
    RunOptions options;
    options.environment = *clock;

    const auto run = runFsnap({"f.txt"}, options);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(
        run.err,
        "fsnap: cannot snapshot 'f.txt': older snapshots hold the snapshot names of the next seconds\n");
    EXPECT_EQ(listFolder("_f.txt"), Names{"71.03.01.14.00.00_f.txt"});
    EXPECT_EQ(readFile(older), "an older snapshot");
    EXPECT_EQ(pendingFilesLeft(), Names{});
}

}  // namespace
}  // namespace fsnap
