// SPDX-License-Identifier: MIT
// Folders: a FILE that is a folder (with --recursive), or a watch-list line
// ending in "/", stands for the files under it. One tree holds every kind of
// entry a walk meets; each action runs over it once, and the test checks
// exactly which paths it touched and what it said.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "permissions_posix.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "tree.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::frozenStamp;
using test::plantFile;
using test::writeFile;

// Two moments before the frozen clock's, for planted snapshots (UTC).
const std::string olderStamp = "66.01.01.00.00.00";  // 2023-01-01 00:00:00
constexpr long long olderTime = 1672531200;
const std::string oldStamp = "66.06.01.00.00.00";  // 2023-06-01 00:00:00
constexpr long long oldTime = 1685577600;

// The tree: what each path is. Files hold their own path as bytes.
struct Entry {
    const char* path;
    enum Kind { file, folder, linkTo } kind;
    const char* target = "";
};
const Entry treeEntries[] = {
    {"notes/a.txt", Entry::file},
    {"notes/b c.txt", Entry::file},                  // a name with a space
    {"notes/\xc3\xa9t\xc3\xa9.txt", Entry::file},    // and a non-ASCII one
    {"notes/sub/deep/x.md", Entry::file},            // nested folders
    {"notes/sub-y.txt", Entry::file},                // sorts before notes/sub/ by bytes
    {"notes/.hidden.txt", Entry::file},              // hidden file
    {"notes/.git/config", Entry::file},              // hidden folder
    {"notes/_build/out.o", Entry::file},             // the user's own "_" folder
    {"notes/plan", Entry::file},                     //
    {"notes/_plan/draft.txt", Entry::file},          // a snapshot folder by its file
    {"notes/link-to-file", Entry::linkTo, "a.txt"},  // links inside the tree
    {"notes/link-to-folder", Entry::linkTo, "sub"},  //
    {"notes/locked/y.txt", Entry::file},             // made unreadable below
    {"notes/sub/_gone.md", Entry::folder},           // the history of a deleted file
};

// The files the walk must find, in byte order of their paths.
const std::vector<std::string> walked = {
    "notes/_build/out.o",
    "notes/a.txt",
    "notes/b c.txt",
    "notes/plan",
    "notes/sub-y.txt",
    "notes/sub/deep/x.md",
    "notes/\xc3\xa9t\xc3\xa9.txt",
};

const std::string lockedLine = "fsnap: cannot read folder 'notes/locked': Permission denied\n";

// The snapshot folder of a path and a snapshot in it.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return path.substr(0, slash + 1) + "_" + path.substr(slash + 1);
}
std::string snapshotOf(const std::string& path, const std::string& stamp) {
    return folderOf(path) + "/" + stamp + "_" + path.substr(path.rfind('/') + 1);
}

// The paths whose entry differs between two trees: added, removed or changed.
std::set<std::string> touched(const test::Tree& before, const test::Tree& after) {
    std::set<std::string> paths;
    for (const auto& [path, what] : before)
        if (!after.contains(path) || after.at(path) != what) paths.insert(path);
    for (const auto& [path, what] : after)
        if (!before.contains(path)) paths.insert(path);
    return paths;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string watchList;  // written to "._" when not empty
    int status;
    std::string out;
    std::string err;
    std::set<std::string> touched;
};

// The paths a snapshot of each walked file adds (a.txt, b c.txt and plan
// have their folders already).
std::set<std::string> snapshotsOfAll() {
    const std::set<std::string> haveFolders = {"notes/a.txt", "notes/b c.txt", "notes/plan"};
    std::set<std::string> paths;
    for (const auto& file : walked) {
        if (!haveFolders.contains(file)) paths.insert(folderOf(file));
        paths.insert(snapshotOf(file, frozenStamp));
    }
    return paths;
}

std::string progressOfAll() {
    std::string out;
    for (const auto& file : walked) out += "0 " + file + "\n";
    return out;
}

std::vector<Case> cases() {
    const std::string aOld = snapshotOf("notes/a.txt", oldStamp);
    const std::string goneOlder = snapshotOf("notes/sub/gone.md", olderStamp);
    const std::string goneOld = snapshotOf("notes/sub/gone.md", oldStamp);
    const std::string bSame = snapshotOf("notes/b c.txt", oldStamp);
    const std::set<std::string> xTaken = {folderOf("notes/sub/deep/x.md"),
                                          snapshotOf("notes/sub/deep/x.md", frozenStamp)};
    std::set<std::string> changed = xTaken;
    changed.insert(snapshotOf("notes/a.txt", frozenStamp));
    std::set<std::string> kept = xTaken;
    kept.insert(goneOlder);
    return {
        {"SnapshotsEveryFileOfAListedFolderWithItsProgressLine",
         {},
         "notes/\n",
         1,
         progressOfAll(),
         lockedLine,
         snapshotsOfAll()},
        {"SnapshotsEveryFileOfAFolderNamedWithRecursive",
         {"--recursive", "notes"},
         "",
         1,
         "",
         lockedLine,
         snapshotsOfAll()},
        {"ChangedSnapshotsOnlyWhatDiffersFromItsNewest",
         {"--recursive", "--changed", "notes/sub/deep", "notes/a.txt", "notes/b c.txt"},
         "",
         0,
         "",
         "",
         changed},
        {"KeepThinsTheHistoriesOfDeletedFilesToo",
         {"--recursive", "--changed", "--keep", "1", "notes/sub"},
         "",
         0,
         "removed " + goneOlder + "\n",
         "",
         kept},
        {"ListShowsEveryHistoryDeletedFilesUnderTheirHeading",
         {"--list", "--recursive", "notes"},
         "",
         1,
         "notes/a.txt:\n2023-06-01 00:00:00  12  " + aOld + "\n\nnotes/b c.txt:\n2023-06-01 00:00:00  13  " +
             bSame +
             "  (same as now)\n\nnotes/sub/gone.md: (deleted)\n"
             "2023-01-01 00:00:00  3  " +
             goneOlder + "\n2023-06-01 00:00:00  3  " + goneOld + "\n",
         lockedLine,
         {}},
        {"DiffComparesEachFileButNotDeletedOnes",
         {"--diff", "--recursive", "notes/sub/", "notes/b c.txt"},
         "",
         2,
         "",
         "fsnap: cannot compare 'notes/sub/deep/x.md': has no snapshots\n",
         {}},
        {"PruneThinsEveryHistoryUnderTheFolder",
         {"--prune", "1", "--recursive", "notes"},
         "",
         1,
         "removed " + goneOlder + "\n",
         lockedLine,
         {goneOlder}},
        {"AListedFolderThatIsMissingIsOneFailure",
         {},
         "missing/\nnotes/b c.txt\n",
         1,
         "1 notes/b c.txt\n",
         "fsnap: cannot read folder 'missing/': No such file or directory\n",
         {snapshotOf("notes/b c.txt", frozenStamp)}},
        {"AFolderWithoutRecursiveIsRefusedAndTheMessageSaysSo",
         {"notes"},
         "",
         1,
         "",
         "fsnap: cannot snapshot 'notes': is a folder, not a file (--recursive takes the files in it)\n",
         {}},
    };
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Folders : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (auto why = test::permissionsUntestable(); !why.empty()) GTEST_SKIP() << why;
        auto clock = test::frozenClock(test::frozenTime, "UTC");
        if (!clock) GTEST_SKIP() << test::clockUnavailable;
        options_.environment = *clock;
        for (const auto& entry : treeEntries) {
            const fs::path path = fs::u8path(entry.path);
            fs::create_directories(path.parent_path());
            if (entry.kind == Entry::file) writeFile(path, entry.path);
            if (entry.kind == Entry::folder) fs::create_directory(path);
            if (entry.kind == Entry::linkTo) fs::create_symlink(entry.target, path);
        }
        // Snapshots of a file that is here, and of one that is gone; the
        // newer of a.txt's differs from the file, for --diff.
        for (const char* folder : {"notes/_a.txt", "notes/_b c.txt", "notes/sub/_gone.md"})
            fs::create_directories(folder);
        plantFile(fs::u8path(snapshotOf("notes/a.txt", oldStamp)), "older a.txt\n", oldTime);
        plantFile(fs::u8path(snapshotOf("notes/b c.txt", oldStamp)), "notes/b c.txt", oldTime);
        plantFile(fs::u8path(snapshotOf("notes/sub/gone.md", olderStamp)), "one", olderTime);
        plantFile(fs::u8path(snapshotOf("notes/sub/gone.md", oldStamp)), "two", oldTime);
        ::chmod("notes/locked", 0);
    }
    void TearDown() override { ::chmod("notes/locked", 0755); }

    test::ScopedTempDir dir_;
    test::RunOptions options_;
};

TEST_P(Folders, TouchExactlyTheFilesUnderTheFolder) {
    const Case& c = GetParam();
    if (!c.watchList.empty()) writeFile("._", c.watchList);
    const test::Tree before = test::treeOf();
    const auto result = test::runHeldToPermissions(c.args, options_);
    ::chmod("notes/locked", 0755);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitCode, c.status);
    EXPECT_EQ(touched(before, test::treeOf()), c.touched);
}

INSTANTIATE_TEST_SUITE_P(Tree, Folders, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// A folder named without --recursive, however it is spelt, is refused by
// every action in its own words, with the hint, and nothing is touched: a
// prune that said nothing would pass for a thinned history.
TEST(FolderWithoutRecursive, EveryActionAndSpellingIsRefusedWithTheHint) {
    test::ScopedTempDir dir;
    fs::create_directories("src/inner");
    writeFile("src/a.txt", "a");
    fs::current_path("src/inner");
    const std::string hint = " (--recursive takes the files in it)\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"."}, "fsnap: cannot snapshot '.': names a folder, not a file" + hint},
        {{".."}, "fsnap: cannot snapshot '..': names a folder, not a file" + hint},
        {{"../"}, "fsnap: cannot snapshot '../': names a folder, not a file" + hint},
        {{"../../src"}, "fsnap: cannot snapshot '../../src': is a folder, not a file" + hint},
        {{"--changed", "../../src/"},
         "fsnap: cannot snapshot '../../src/': names a folder, not a file" + hint},
        {{"--list", "."}, "fsnap: cannot list '.': names a folder, not a file" + hint},
        {{"--list", "../../src"}, "fsnap: cannot list '../../src': is a folder, not a file" + hint},
        {{"--prune", "2", ".."}, "fsnap: cannot prune '..': names a folder, not a file" + hint},
        {{"--prune", "2", "../../src"}, "fsnap: cannot prune '../../src': is a folder, not a file" + hint},
        {{"--prune", "2", "--dry-run", "../../src"},
         "fsnap: cannot prune '../../src': is a folder, not a file" + hint},
        {{"--prune", "2", "--dry-run", "."}, "fsnap: cannot prune '.': names a folder, not a file" + hint},
        {{"--diff", ".."}, "fsnap: cannot compare '..': names a folder, not a file" + hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const test::Tree before = test::treeOf("../..");
        const auto result = test::runFsnap(c.args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exitCode, c.args.front() == "--diff" ? 2 : 1);
        EXPECT_EQ(test::treeOf("../.."), before);
    }
}

}  // namespace
}  // namespace fsnap
