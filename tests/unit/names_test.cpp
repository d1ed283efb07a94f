// SPDX-License-Identifier: MIT
// Names and where their snapshots go, the same on every platform.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "name_cases.hpp"

namespace fsnap {
namespace {

using test::NameCase;

const std::error_code noFileName = Error::noFileName;

// A name without a folder keeps the paths fsnap has always used.
TEST(SnapshotTargetOf, PlainNamesStayInTheCurrentFolder) {
    test::expectTargets({
        {"a.txt", {"./a.txt", ".", "_a.txt", "a.txt"}, {}},
        {".hidden", {"./.hidden", ".", "_.hidden", ".hidden"}, {}},
        {"._", {"./._", ".", "_._", "._"}, {}},
        {"_a.txt", {"./_a.txt", ".", "__a.txt", "_a.txt"}, {}},
        {"my file.txt", {"./my file.txt", ".", "_my file.txt", "my file.txt"}, {}},
        {"r\xC3\xA9sum\xC3\xA9.txt",
         {"./r\xC3\xA9sum\xC3\xA9.txt", ".", "_r\xC3\xA9sum\xC3\xA9.txt", "r\xC3\xA9sum\xC3\xA9.txt"},
         {}},
        {"init", {"./init", ".", "_init", "init"}, {}},
        {"--help", {"./--help", ".", "_--help", "--help"}, {}},
    });
}

TEST(SnapshotTargetOf, NamesWithFoldersPutTheSnapshotsBesideTheFile) {
    test::expectTargets({
        {"docs/plan.md", {"docs/plan.md", "docs/", "docs/_plan.md", "plan.md"}, {}},
        {"a/b/c.txt", {"a/b/c.txt", "a/b/", "a/b/_c.txt", "c.txt"}, {}},
        {"/home/me/notes.md", {"/home/me/notes.md", "/home/me/", "/home/me/_notes.md", "notes.md"}, {}},
        {"/notes.md", {"/notes.md", "/", "/_notes.md", "notes.md"}, {}},
        {"../x.txt", {"../x.txt", "../", "../_x.txt", "x.txt"}, {}},
        {"./a.txt", {"./a.txt", "./", "./_a.txt", "a.txt"}, {}},
        {"docs//a.txt", {"docs//a.txt", "docs//", "docs//_a.txt", "a.txt"}, {}},
        {"docs/../a.txt", {"docs/../a.txt", "docs/../", "docs/../_a.txt", "a.txt"}, {}},
        {"_docs/a.txt", {"_docs/a.txt", "_docs/", "_docs/_a.txt", "a.txt"}, {}},
    });
}

TEST(SnapshotTargetOf, NamesOfNoFileAreRefused) {
    std::vector<NameCase> cases;
    for (const char* name :
         {"", ".", "..", "/", "//", "docs/", "docs//", "docs/.", "docs/..", "/..", "../.."})
        cases.push_back({name, {}, noFileName});
    test::expectTargets(cases);
}

TEST(FileOfSnapshot, ASnapshotsPathGivesItsFileBesideTheFolder) {
    const struct {
        const char* path;
        std::optional<std::string> file;
    } cases[] = {
        {"docs/_plan.md/69.12.16.09.23.59_plan.md", "docs/plan.md"},
        {"_a.txt/69.12.16.09.23.59_a.txt", "a.txt"},
        {"/_a/69.12.16.09.23.59_a", "/a"},
        {"../_x.txt/00.01.01.00.00.00_x.txt", "../x.txt"},
        {"docs//_plan.md//69.12.16.09.23.59_plan.md", "docs//plan.md"},
        {"__a/69.12.16.09.23.59__a", "_a"},
        // Anything else is a file of its own.
        {"a.txt", std::nullopt},
        {"69.12.16.09.23.59_a.txt", std::nullopt},
        {"_a.txt/69.12.16.09.23.59_b.txt", std::nullopt},
        {"_b.txt/69.12.16.09.23.59_a.txt", std::nullopt},
        {"a.txt/69.12.16.09.23.59_a.txt", std::nullopt},
        {"_a.txt/69.02.29.10.00.00_a.txt", std::nullopt},
        {"_a.txt/69.12.16.09.23.5_a.txt", std::nullopt},
        {"_a.txt/69.12.16.09.23.59_a.txt/", std::nullopt},
        {"_/69.12.16.09.23.59_", std::nullopt},
        {"/69.12.16.09.23.59_a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileOfSnapshot(c.path), c.file);
    }
}

}  // namespace
}  // namespace fsnap
