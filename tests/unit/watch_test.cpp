// SPDX-License-Identifier: MIT
// Watch mode's bookkeeping, from plain values: when a changed file is due,
// which change concerns which file, and what a new reading of the watch
// list changes.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/watch.hpp"

namespace fsnap {
namespace {

using Names = std::vector<std::string>;

// A file is due the settle time after its last change, not its first: a
// burst of writes becomes one snapshot. Nothing is due a moment earlier,
// and a due file is handed out once.
TEST(SettleSchedule, DueTheSettleTimeAfterTheLastChange) {
    SettleSchedule schedule(200);
    EXPECT_EQ(schedule.timeLeft(0), std::nullopt);
    schedule.changed("a", 1000);
    schedule.changed("a", 1150);
    schedule.changed("a", 1300);
    EXPECT_EQ(schedule.timeLeft(1300), 200);
    EXPECT_EQ(schedule.timeLeft(1450), 50);
    EXPECT_EQ(schedule.takeDue(1499), Names{});
    EXPECT_EQ(schedule.takeDue(1500), Names{"a"});
    EXPECT_EQ(schedule.takeDue(9000), Names{});
    EXPECT_EQ(schedule.timeLeft(9000), std::nullopt);
}

// Each file keeps its own time; those due together come out earliest
// first, and a late change moves a file behind the others.
TEST(SettleSchedule, FilesAreDueOnTheirOwnEarliestFirst) {
    SettleSchedule schedule(100);
    schedule.changed("b", 0);
    schedule.changed("a", 10);
    schedule.changed("c", 20);
    schedule.changed("b", 30);
    EXPECT_EQ(schedule.takeDue(115), Names{"a"});
    EXPECT_EQ(schedule.timeLeft(115), 5);
    EXPECT_EQ(schedule.takeDue(500), (Names{"c", "b"}));
}

// A file that is overdue (the watch was busy with a long copy) is due at
// once, never after a negative wait.
TEST(SettleSchedule, OverdueIsDueNow) {
    SettleSchedule schedule(2000);
    schedule.changed("a", 0);
    EXPECT_EQ(schedule.timeLeft(60000), 0);
}

TEST(SettleSchedule, ForgottenFilesAreNotDue) {
    SettleSchedule schedule(100);
    schedule.changed("a", 0);
    schedule.changed("b", 50);
    schedule.forget("a");
    schedule.forget("never changed");
    EXPECT_EQ(schedule.timeLeft(0), 150);
    EXPECT_EQ(schedule.takeDue(1000), Names{"b"});
}

// Only a change of a watched file's own entry counts; the snapshot folder
// beside it, fsnap's hidden pending files, an editor's backup and swap
// files, the same name in another folder or in another case (on a system
// whose entry keys keep case) concern no file.
TEST(WatchTable, OnlyAFilesOwnEntryConcernsIt) {
    WatchTable table;
    table.add("a.txt", ".", "a.txt");
    table.add("b.txt", ".", "b.txt");
    table.add("docs/a.txt", "docs/", "a.txt");
    const struct {
        const char* folder;
        const char* entry;
        Names files;
    } cases[] = {
        {".", "a.txt", {"a.txt"}},
        {".", "b.txt", {"b.txt"}},
        {"docs/", "a.txt", {"docs/a.txt"}},
        {".", "_a.txt", {}},
        {".", ".fsnap-123-0.tmp", {}},
        {".", "a.txt~", {}},
        {".", ".a.txt.swp", {}},
        {".", "a.tx", {}},
        {".", "A.TXT", {}},
        {"other/", "a.txt", {}},
        {"docs", "a.txt", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.entry);
        EXPECT_EQ(table.filesAt(c.folder, c.entry), c.files);
    }
}

// A file's snapshot folder never counts, even when a file of that name is
// watched as well: making the folder must not set off a snapshot.
TEST(WatchTable, SnapshotFolderNeverConcernsAFile) {
    WatchTable table;
    table.add("_a.txt", ".", "_a.txt");
    EXPECT_EQ(table.filesAt(".", "_a.txt"), Names{"_a.txt"});
    table.add("a.txt", ".", "a.txt");
    EXPECT_EQ(table.filesAt(".", "_a.txt"), Names{});
    EXPECT_EQ(table.filesAt(".", "a.txt"), Names{"a.txt"});
}

// Two keys for one entry (the watch list and a listed name of the same
// file) are both concerned.
TEST(WatchTable, OneEntryCanBeSeveralFiles) {
    WatchTable table;
    table.add("list", ".", "._");
    table.add("._", ".", "._");
    EXPECT_EQ(table.filesAt(".", "._"), (Names{"list", "._"}));
    table.remove("list");
    EXPECT_EQ(table.filesAt(".", "._"), Names{"._"});
}

// A folder is to be watched from its first file on, and no longer once its
// last file is gone; the answers drive the watches on the system.
TEST(WatchTable, SaysWhenAFolderStartsAndStopsBeingNeeded) {
    WatchTable table;
    EXPECT_TRUE(table.add("a", ".", "a"));
    EXPECT_TRUE(table.add("d/b", "d/", "b"));
    EXPECT_FALSE(table.add("c", ".", "c"));
    EXPECT_FALSE(table.add("a", ".", "a"));  // watched already
    EXPECT_EQ(table.filesIn("."), (Names{"a", "c"}));
    EXPECT_FALSE(table.remove("a"));
    EXPECT_FALSE(table.remove("never added"));
    EXPECT_TRUE(table.remove("c"));
    EXPECT_EQ(table.filesIn("."), Names{});
    EXPECT_EQ(table.filesAt(".", "c"), Names{});
    EXPECT_TRUE(table.add("a", ".", "a"));
    EXPECT_EQ(table.files(), (Names{"d/b", "a"}));
}

TEST(WatchTable, FilesKeepTheOrderTheyWereAddedIn) {
    WatchTable table;
    for (const char* name : {"z", "b", "y", "a"}) table.add(name, ".", name);
    EXPECT_EQ(table.files(), (Names{"z", "b", "y", "a"}));
}

TEST(CompareLists, AddedInListOrderRemovedOnce) {
    const struct {
        Names before;
        Names after;
        Names added;
        Names removed;
    } cases[] = {
        {{}, {"a", "b"}, {"a", "b"}, {}},
        {{"a", "b"}, {}, {}, {"a", "b"}},
        {{"a", "b"}, {"b", "a"}, {}, {}},
        {{"a"}, {"c", "a", "b", "c"}, {"c", "b"}, {}},
        {{"a", "b", "a"}, {"b"}, {}, {"a"}},
        {{"a", "b"}, {"b", "c", "a", "d"}, {"c", "d"}, {}},
        {{"a", "b", "c"}, {"c", "x"}, {"x"}, {"a", "b"}},
        // An empty line is a name like any other (the driver refuses it).
        {{"a"}, {"", "a"}, {""}, {}},
    };
    for (const auto& c : cases) {
        const ListChange change = compareLists(c.before, c.after);
        EXPECT_EQ(change.added, c.added);
        EXPECT_EQ(change.removed, c.removed);
    }
}

}  // namespace
}  // namespace fsnap
