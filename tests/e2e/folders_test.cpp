// SPDX-License-Identifier: MIT
// A watch-list line ending in a separator, on every system: plain fsnap
// snapshots each file under the folder it names, and --list --recursive
// then finds every history, a deleted file's too. (The full tree of
// entries a walk meets is in folders_posix_test.cpp.)
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/names.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "tree.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::runFsnap;
using test::writeFile;

// Output with every "\" as "/": which separator fsnap prints is the naming
// tests' concern; here it is which files it took.
std::string withSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The paths added under the current folder since before, each snapshot's
// stamp written as STAMP.
std::set<std::string> addedPaths(const test::Tree& before) {
    std::set<std::string> added;
    for (const auto& [path, what] : test::treeOf()) {
        if (before.contains(path)) continue;
        const auto slash = path.rfind('/');
        const auto parentSlash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash - 1);
        const std::string parent = path.substr(parentSlash + 1, slash - parentSlash - 1);
        const std::string entry = path.substr(slash + 1);
        if (slash != std::string::npos && parent.starts_with("_") &&
            test::isSnapshotName(entry, parent.substr(1)))
            added.insert(path.substr(0, slash + 1) + "STAMP_" + parent.substr(1));
        else
            added.insert(path);
    }
    return added;
}

using FolderEntry = test::InFreshFolder;

TEST_F(FolderEntry, TakesEveryFileUnderTheFolderAndListsDeletedHistories) {
    std::vector<std::string> lines = {"notes/"};
    if (platform::isSeparator('\\')) lines.emplace_back("notes\\");
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        fs::remove_all("notes");
        writeFile("._", line + "\n");
        fs::create_directories("notes/sub");
        fs::create_directories("notes/_build");
        fs::create_directories("notes/_x.md");
        writeFile("notes/a.txt", "a");
        writeFile("notes/sub/b.txt", "b");
        writeFile("notes/.hidden.txt", "passed by: hidden");
        writeFile("notes/_build/out.o", "the user's own folder");
        writeFile("notes/x.md", "x");
        writeFile("notes/_x.md/" + test::pastStamp + "_x.md", "an older x");
        const test::Tree before = test::treeOf();

        const auto run = runFsnap({});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(withSlashes(run.out),
                  "0 notes/_build/out.o\n0 notes/a.txt\n0 notes/sub/b.txt\n0 notes/x.md\n");
        EXPECT_EQ(addedPaths(before), (std::set<std::string>{
                                          "notes/_a.txt",
                                          "notes/_a.txt/STAMP_a.txt",
                                          "notes/_build/_out.o",
                                          "notes/_build/_out.o/STAMP_out.o",
                                          "notes/_x.md/STAMP_x.md",
                                          "notes/sub/_b.txt",
                                          "notes/sub/_b.txt/STAMP_b.txt",
                                      }));

        fs::remove("notes/sub/b.txt");
        const auto list = runFsnap({"--list", "--recursive", "notes"});
        EXPECT_EQ(list.exitCode, 0);
        EXPECT_EQ(list.err, "");
        const std::string out = withSlashes(list.out);
        for (const char* heading :
             {"notes/a.txt:\n", "notes/_build/out.o:\n", "notes/x.md:\n", "notes/sub/b.txt: (deleted)\n"})
            EXPECT_NE(out.find(heading), std::string::npos) << heading << " in\n" << out;
        EXPECT_EQ(out.find(".hidden"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace fsnap
