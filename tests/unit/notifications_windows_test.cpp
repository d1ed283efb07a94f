// SPDX-License-Identifier: MIT
// The change notifications on Windows (ReadDirectoryChangesW) against the
// real system, or Wine: which ways of saving a file they report, which
// changes they leave out, and the folders they refuse. Notifications may
// come a moment after the change, so a test waits for what it expects; that
// something was left out shows when the save of another file that came
// after it is reported first.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/notifications.hpp"
#include "system_behaviour.hpp"
#include "watched_folder.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Seen;
using test::succeeded;
using test::writeFile;

// Waits until the watcher has reported done(seen), for ten seconds at most.
Seen waitUntil(platform::FolderWatcher& watcher, const std::string& folder,
               const std::function<bool(const Seen&)>& done) {
    Seen seen;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done(seen) && std::chrono::steady_clock::now() < limit) {
        platform::Changes changes;
        EXPECT_TRUE(succeeded(watcher.wait(100ms, changes)));
        seen.add(changes, folder);
    }
    return seen;
}

// Saves a marker file and waits for it: everything before it has been
// reported by then.
Seen untilMarker(platform::FolderWatcher& watcher) {
    static int counter = 0;
    const std::string marker = "marker" + std::to_string(counter++);
    writeFile("dir/" + marker, "m");
    Seen seen = waitUntil(watcher, "dir", [&](const Seen& s) { return s.names.contains(marker) || s.gone; });
    EXPECT_TRUE(seen.names.contains(marker)) << "the marker was not reported";
    return seen;
}

class FolderWatcherWindows : public test::WatchedFolder {};

TEST_F(FolderWatcherWindows, ReportsEveryKindOfSave) {
    const std::vector<test::Change> saves = {
        {"write in place", true, [] { writeFile("dir/a.txt", "new"); }},
        {"rename over", true,
         [] {
             writeFile("dir/a.txt.tmp", "new");
             ASSERT_TRUE(::MoveFileExW(L"dir\\a.txt.tmp", L"dir\\a.txt", MOVEFILE_REPLACE_EXISTING));
         }},
        {"delete and create", true,
         [] {
             ASSERT_TRUE(::DeleteFileW(L"dir\\a.txt"));
             writeFile("dir/a.txt", "new");
         }},
        {"a new file after the watch began", false, [] { writeFile("dir/a.txt", "new"); }},
        {"moved in from another folder", false,
         [] {
             writeFile("elsewhere.txt", "new");
             ASSERT_TRUE(::MoveFileExW(L"elsewhere.txt", L"dir\\a.txt", 0));
         }},
    };
    expectChanges(saves, true, [this] { return untilMarker(watcher_); });
}

TEST_F(FolderWatcherWindows, LeavesOutWhatIsNotASave) {
    const std::vector<test::Change> changes = {
        {"read", true, [] { EXPECT_EQ(test::readFile("dir/a.txt"), "old"); }},
        {"removed", true, [] { ASSERT_TRUE(::DeleteFileW(L"dir\\a.txt")); }},
        {"renamed away", true, [] { ASSERT_TRUE(::MoveFileExW(L"dir\\a.txt", L"dir\\b.txt", 0)); }},
    };
    expectChanges(changes, false, [this] { return untilMarker(watcher_); });
}

TEST_F(FolderWatcherWindows, RefusesWhatCannotBeWatched) {
    writeFile("file", "x");
    const auto systemError = [](DWORD code) {
        return std::error_code(static_cast<int>(code), std::system_category());
    };
    EXPECT_EQ(watcher_.add("missing"), systemError(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(watcher_.add("missing/dir"), systemError(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(watcher_.add("file"), systemError(ERROR_DIRECTORY));
    EXPECT_EQ(watcher_.size(), 0u);
}

// A watched folder stays free to be removed, and is then reported gone.
TEST_F(FolderWatcherWindows, FolderThatGoesAwayIsReportedGone) {
    if (const auto wine = test::wineVersion(); !wine.empty())
        GTEST_SKIP() << "Wine " << wine << " does not end the pending read of a folder that is removed";
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    ASSERT_TRUE(::RemoveDirectoryW(L"dir")) << ::GetLastError();
    const Seen seen = waitUntil(watcher_, "dir", [](const Seen& s) { return s.gone; });
    EXPECT_TRUE(seen.gone);
    EXPECT_EQ(watcher_.size(), 0u);
}

// Removing one of two watched folders stops only its notifications.
TEST_F(FolderWatcherWindows, RemovedFolderIsNoLongerWatched) {
    fs::create_directory("other");
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    ASSERT_TRUE(succeeded(watcher_.add("other")));
    watcher_.remove("other");
    EXPECT_EQ(watcher_.size(), 1u);
    writeFile("other/a.txt", "x");
    // Anything from "other" would fail the folder check in waitUntil.
    untilMarker(watcher_);
}

// More changes than one read can report, none of them read in between:
// the watcher says that some were lost.
TEST_F(FolderWatcherWindows, TooManyChangesAreReportedAsOverflow) {
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    for (int i = 0; i < 400; ++i)
        writeFile("dir/a file with a long name to fill the buffer " + std::to_string(i), "x");
    const Seen seen = waitUntil(watcher_, "dir", [](const Seen& s) { return s.overflow; });
    EXPECT_TRUE(seen.overflow);
}

// What a watcher of a tree said, folder by folder.
struct TreeSeen {
    std::map<std::string, std::set<std::string>> names;
    std::set<std::string> gone;
    bool overflow = false;
};

// Waits until the watcher has reported done(seen), for ten seconds at most.
TreeSeen waitForTree(platform::FolderWatcher& watcher, const std::function<bool(const TreeSeen&)>& done) {
    TreeSeen seen;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done(seen) && std::chrono::steady_clock::now() < limit) {
        platform::Changes changes;
        EXPECT_TRUE(succeeded(watcher.wait(100ms, changes)));
        seen.overflow = seen.overflow || changes.overflow;
        for (const auto& folder : changes.folders) {
            seen.names[folder.folder].insert(folder.names.begin(), folder.names.end());
            if (folder.gone) seen.gone.insert(folder.folder);
        }
    }
    return seen;
}

bool holds(const TreeSeen& seen, const std::string& folder, const std::string& name) {
    const auto found = seen.names.find(folder);
    return found != seen.names.end() && found->second.contains(name);
}

// A tree is one watch of its top: saves in the folders added below it are
// theirs, saves in folders not added are not reported, a new folder is a
// saved entry of its parent, and an added folder renamed or removed away
// is gone. Each step ends with a save in the top, so that anything left
// out would have come before it.
TEST_F(FolderWatcherWindows, TreeReportsTheFoldersAddedBelowItsTop) {
    using Scope = platform::FolderWatcher::Scope;
    fs::create_directories("dir/sub/deeper");
    fs::create_directories("dir/.hidden");
    ASSERT_TRUE(succeeded(watcher_.add("dir", Scope::tree)));
    ASSERT_TRUE(succeeded(watcher_.add("dir/sub", Scope::tree)));
    ASSERT_TRUE(succeeded(watcher_.add("dir/SUB/deeper", Scope::tree)));  // one folder, any case
    EXPECT_EQ(watcher_.add("dir/missing", Scope::tree),
              std::error_code(static_cast<int>(ERROR_FILE_NOT_FOUND), std::system_category()));
    EXPECT_EQ(watcher_.size(), 3u);

    writeFile("dir/.hidden/h.txt", "not added");
    writeFile("dir/sub/deeper/a.txt", "a");
    writeFile("dir/step1", "m");
    TreeSeen seen = waitForTree(watcher_, [](const TreeSeen& s) { return holds(s, "dir", "step1"); });
    EXPECT_TRUE(holds(seen, "dir/SUB/deeper", "a.txt"));
    EXPECT_FALSE(seen.names.contains("dir/.hidden"));
    EXPECT_FALSE(seen.overflow);

    fs::create_directory("dir/new");
    ASSERT_TRUE(::MoveFileExW(L"dir\\sub", L"dir\\moved", 0));
    writeFile("dir/step2", "m");
    seen = waitForTree(watcher_, [](const TreeSeen& s) { return holds(s, "dir", "step2"); });
    EXPECT_TRUE(holds(seen, "dir", "new"));
    EXPECT_TRUE(holds(seen, "dir", "moved"));
    EXPECT_EQ(seen.gone, (std::set<std::string>{"dir/sub"}));
    EXPECT_EQ(watcher_.size(), 1u) << "the folder below the renamed one is forgotten with it";

    ASSERT_TRUE(succeeded(watcher_.add("dir/moved", Scope::tree)));
    ASSERT_TRUE(succeeded(watcher_.add("dir/new", Scope::tree)));
    writeFile("dir/moved/b.txt", "b");
    ASSERT_TRUE(::RemoveDirectoryW(L"dir\\new"));
    writeFile("dir/step3", "m");
    seen = waitForTree(watcher_, [](const TreeSeen& s) { return holds(s, "dir", "step3"); });
    if (const auto why = test::renamedFolderWatchUntested(); why.empty())
        EXPECT_TRUE(holds(seen, "dir/moved", "b.txt"));
    else
        std::cout << "Not checked: a save in the renamed folder (" << why << ")\n";
    EXPECT_EQ(seen.gone, (std::set<std::string>{"dir/new"}));

    watcher_.remove("dir");
    EXPECT_EQ(watcher_.size(), 0u) << "the top takes the folders noted below it along";
}

}  // namespace
}  // namespace fsnap
