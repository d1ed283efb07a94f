// SPDX-License-Identifier: MIT
// --watch over a folder: the tree is followed as it changes. Each step waits
// for fsnap's own output line, never for a time: a file in a new folder is
// found whether it was written before or after fsnap watched that folder.
#include <filesystem>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"
#include "watch_steps.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectSnapshotLine;
using test::startWatch;
using test::writeFile;

class WatchFolders : public test::InFreshFolder {};

// A watch-list line "notes/" protects every file under notes, made later
// or moved in included; a folder removed or renamed away costs nothing.
TEST_F(WatchFolders, FollowsNewRenamedAndRemovedFolders) {
    fs::create_directories("notes/sub");
    fs::create_directories("notes/old");
    writeFile("notes/a.txt", "a");
    writeFile("notes/old/c.txt", "c");
    writeFile("notes/sub/b.txt", "b");
    writeFile("notes/.hidden", "passed by");
    writeFile("._", "notes/\n");
    const auto run = startWatch({});
    expectSnapshotLine(*run, "notes/a.txt", "a");
    expectSnapshotLine(*run, "notes/old/c.txt", "c");
    expectSnapshotLine(*run, "notes/sub/b.txt", "b");

    fs::create_directories("notes/new/deeper");
    writeFile("notes/new/deeper/d.txt", "in a folder made after the start");
    expectSnapshotLine(*run, "notes/new/deeper/d.txt", "in a folder made after the start");

    fs::rename("notes/sub", "notes/moved");
    if (const auto why = test::renamedFolderWatchUntested(); why.empty()) {
        writeFile("notes/moved/b.txt", "saved after the rename");
        expectSnapshotLine(*run, "notes/moved/b.txt", "saved after the rename");
    } else {
        std::cout << "Not checked: a save in the renamed folder (" << why << ")\n";
    }

    fs::remove_all("notes/old");
    writeFile("notes/a.txt", "after a folder went");
    expectSnapshotLine(*run, "notes/a.txt", "after a folder went");

    const auto rest = run->kill();
    EXPECT_EQ(rest.out, "");
    EXPECT_EQ(rest.err, "");
}

// With --recursive a FILE that is a folder is watched as a tree; a new file
// in it gets its first snapshot once it settles.
TEST_F(WatchFolders, RecursiveNameOfAFolder) {
    fs::create_directories("docs");
    writeFile("docs/plan.md", "plan");
    const auto run = startWatch({"docs"}, "0.2", {"--recursive"});
    expectSnapshotLine(*run, "docs/plan.md", "plan");
    writeFile("docs/later.md", "a new file");
    expectSnapshotLine(*run, "docs/later.md", "a new file");
    const auto rest = run->kill();
    EXPECT_EQ(rest.err, "");
}

}  // namespace
}  // namespace fsnap
