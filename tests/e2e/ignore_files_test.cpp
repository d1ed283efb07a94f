// SPDX-License-Identifier: MIT
// What a folder's walk leaves out, on every system: ignore files and their
// order, cache folders, editors' backups, --exclude and --no-ignore; what is
// named directly is always taken; histories of ignored files stay; and
// --watch --recursive follows the same rules as they change. (The patterns
// against git itself are in ignore_files_posix_test.cpp.)
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "watch_steps.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::runFsnap;
using test::writeFile;

using Paths = std::set<std::string>;

const std::string cacheSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// The files a walk of the folder takes, none of which has a snapshot: fsnap
// --diff names each in a line of its own. Paths with "/".
Paths walked(std::vector<std::string> args) {
    args.insert(args.begin(), {"--diff", "--recursive"});
    const auto run = runFsnap(args);
    Paths paths;
    const std::string head = "fsnap: cannot compare '";
    const std::string tail = "': has no snapshots";
    std::size_t start = 0;
    for (std::size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = run.err.substr(start, end - start);
        if (!line.starts_with(head) || !line.ends_with(tail)) {
            ADD_FAILURE() << "unexpected line: " << line;
            continue;
        }
        line = line.substr(head.size(), line.size() - head.size() - tail.size());
        std::replace(line.begin(), line.end(), '\\', '/');
        paths.insert(line);
    }
    return paths;
}

using IgnoreFiles = test::InFreshFolder;

TEST_F(IgnoreFiles, WhatAWalkLeavesOut) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>>
            files;                      // path -> bytes; a path ending in "/" is a folder
        std::vector<std::string> args;  // after --diff --recursive
        Paths taken;
    } cases[] = {
        {"a .fsnapignore takes back what the .gitignore beside it left out",
         {{"t/.gitignore", "*.log\n"},
          {"t/.fsnapignore", "!keep.log\n"},
          {"t/a.log", ""},
          {"t/keep.log", ""}},
         {"t"},
         {"t/keep.log"}},
        {"a deeper ignore file wins",
         {{"t/.gitignore", "*.txt\n"},
          {"t/sub/.gitignore", "!*.txt\n"},
          {"t/a.txt", ""},
          {"t/sub/b.txt", ""}},
         {"t"},
         {"t/sub/b.txt"}},
        {"a file in a folder left out cannot be taken back",
         {{"t/.gitignore", "build/\n!build/keep.c\n"}, {"t/build/keep.c", ""}, {"t/n.txt", ""}},
         {"t"},
         {"t/n.txt"}},
        {"a folder with a signed CACHEDIR.TAG is passed by",
         {{"t/cache/CACHEDIR.TAG", cacheSignature + "\n"}, {"t/cache/x.bin", ""}, {"t/n.txt", ""}},
         {"t"},
         {"t/n.txt"}},
        {"a CACHEDIR.TAG without the signature is a file",
         {{"t/cache/CACHEDIR.TAG", "Signature: none\n"}, {"t/cache/x.bin", ""}},
         {"t"},
         {"t/cache/CACHEDIR.TAG", "t/cache/x.bin"}},
        {"the folder given is walked, its own CACHEDIR.TAG whatever",
         {{"t/cache/CACHEDIR.TAG", cacheSignature}, {"t/cache/x.bin", ""}},
         {"t/cache"},
         {"t/cache/CACHEDIR.TAG", "t/cache/x.bin"}},
        {"--exclude '*.tmp' and --exclude build/",
         {{"t/a.tmp", ""},
          {"t/sub/b.tmp", ""},
          {"t/build/x.c", ""},
          {"t/sub/build/y.c", ""},
          {"t/build.txt", ""},
          {"t/n.txt", ""}},
         {"--exclude", "*.tmp", "--exclude=build/", "t"},
         {"t/build.txt", "t/n.txt"}},
        {"--exclude is the last line of the top's .fsnapignore: deeper files win",
         {{"t/a.tmp", ""}, {"t/sub/.gitignore", "!*.tmp\n"}, {"t/sub/b.tmp", ""}},
         {"--exclude", "*.tmp", "t"},
         {"t/sub/b.tmp"}},
        {"editors' backups are passed by",
         {{"t/notes.md", ""}, {"t/notes.md~", ""}, {"t/#notes.md#", ""}},
         {"t"},
         {"t/notes.md"}},
        {"--no-ignore takes everything",
         {{"t/.gitignore", "*.o\n"},
          {"t/a.o", ""},
          {"t/notes.md~", ""},
          {"t/cache/CACHEDIR.TAG", cacheSignature},
          {"t/cache/x.bin", ""}},
         {"--no-ignore", "t"},
         {"t/a.o", "t/cache/CACHEDIR.TAG", "t/cache/x.bin", "t/notes.md~"}},
        {"--no-ignore keeps --exclude",
         {{"t/.gitignore", "*.o\n"}, {"t/a.o", ""}, {"t/b.c", ""}},
         {"--no-ignore", "--exclude", "*.c", "t"},
         {"t/a.o"}},
        {"in a work tree, the ignore files above the folder count",
         {{"w/.git/", ""},
          {"w/.gitignore", "*.o\n/t/top.c\n"},
          {"w/t/a.o", ""},
          {"w/t/top.c", ""},
          {"w/t/b.c", ""}},
         {"w/t"},
         {"w/t/b.c"}},
        {"outside a work tree, the folders above are not read",
         {{"w/.gitignore", "*.o\n"}, {"w/t/a.o", ""}},
         {"w/t"},
         {"w/t/a.o"}},
        {"a folder given that a rule above leaves out is walked, by the rules inside it",
         {{"w/.git/", ""}, {"w/.gitignore", "build/\nbuild/*.o\n"}, {"w/build/x.o", ""}, {"w/build/x.c", ""}},
         {"w/build"},
         {"w/build/x.c"}},
        {"the work tree's info/exclude counts",
         {{"w/.git/info/exclude", "*.x\n"}, {"w/t/a.x", ""}, {"w/t/b.y", ""}},
         {"w/t"},
         {"w/t/b.y"}},
        {"a .git file leads to the git folder's info/exclude",
         {{"w/.git", "gitdir: ../elsewhere\n"},
          {"elsewhere/info/exclude", "*.x\n"},
          {"w/a.x", ""},
          {"w/b.y", ""}},
         {"w"},
         {"w/b.y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, bytes] : c.files) {
            if (path.ends_with("/")) {
                fs::create_directories(path);
                continue;
            }
            fs::create_directories(fs::path(path).parent_path());
            writeFile(path, bytes);
        }
        EXPECT_EQ(walked(c.args), c.taken);
        for (const char* top : {"t", "w", "elsewhere"}) fs::remove_all(top);
    }
}

// A file named directly is taken whatever the rules say, and the history of
// a file that is now ignored stays: listed by name, never as deleted.
TEST_F(IgnoreFiles, WhatIsNamedIsTakenAndHistoriesStay) {
    fs::create_directories("t/build");
    writeFile("t/.gitignore", "build/\n*.o\n");
    writeFile("t/build/x.c", "x");
    writeFile("t/a.o", "a");
    auto run = runFsnap({"t/build/x.c", "t/a.o"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    test::expectOneSnapshotIn("t/build/_x.c", "x.c", "x");
    test::expectOneSnapshotIn("t/_a.o", "a.o", "a");

    run = runFsnap({"--list", "--recursive", "t"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    run = runFsnap({"--list", "t/a.o"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("_a.o"), std::string::npos) << run.out;
    // Gone now: its history is still passed by, not shown as deleted.
    fs::remove("t/a.o");
    run = runFsnap({"--list", "--recursive", "t"});
    EXPECT_EQ(run.out, "");
    run = runFsnap({"--list", "--recursive", "--no-ignore", "t"});
    EXPECT_NE(run.out.find("(deleted)"), std::string::npos) << run.out;
}

// Under --watch --recursive: a backup file never triggers a snapshot, an
// ignored folder is not watched, and a changed .gitignore applies at once.
TEST_F(IgnoreFiles, AWatchFollowsTheRulesAsTheyChange) {
    fs::create_directories("notes/build");
    writeFile("notes/.gitignore", "build/\n*.log\n");
    writeFile("notes/a.md", "a");
    writeFile("notes/x.log", "log");
    const auto run = test::startWatch({"notes"}, "0.2", {"--recursive"});
    test::expectSnapshotLine(*run, "notes/a.md", "a");

    writeFile("notes/notes.md~", "a backup");
    writeFile("notes/build/out.o", "built");
    writeFile("notes/new.log", "log");
    writeFile("notes/a.md", "after the backup");
    test::expectSnapshotLine(*run, "notes/a.md", "after the backup");

    // The .gitignore no longer leaves out logs: x.log is taken as a new
    // file, and a log saved later too; build/ stays out.
    writeFile("notes/.gitignore", "build/\n");
    test::expectSnapshotLine(*run, "notes/new.log", "log");
    test::expectSnapshotLine(*run, "notes/x.log", "log");
    writeFile("notes/build/out.o", "built again");
    writeFile("notes/x.log", "more");
    test::expectSnapshotLine(*run, "notes/x.log", "more");

    // And leaves out what it names from the next save on.
    writeFile("notes/.gitignore", "build/\n*.md\n");
    writeFile("notes/a.md", "ignored now");
    writeFile("notes/x.log", "last");
    test::expectSnapshotLine(*run, "notes/x.log", "last");

    const auto rest = run->kill();
    EXPECT_EQ(rest.out, "");
    EXPECT_EQ(rest.err, "");
    EXPECT_FALSE(fs::exists("notes/_notes.md~"));
    EXPECT_FALSE(fs::exists("notes/build/_out.o"));
}

}  // namespace
}  // namespace fsnap
