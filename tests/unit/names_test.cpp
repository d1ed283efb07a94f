// SPDX-License-Identifier: MIT
// Names and where their snapshots go, the same on every platform.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/errors.hpp"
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

// A snapshot's path, as --list prints it, names its file: the folder's name
// without its "_", beside that folder.
TEST(SnapshotArgumentOf, PathOfASnapshotNamesItsFile) {
    const std::string stamp = "69.12.16.09.23.59";
    test::expectSnapshotArguments({
        {"docs/_plan.md/" + stamp + "_plan.md", "docs/plan.md", "docs/_plan.md", stamp + "_plan.md", {}},
        {"_notes.md/" + stamp + "_notes.md", "notes.md", "_notes.md", stamp + "_notes.md", {}},
        {"./_a.txt/" + stamp + "_a.txt", "./a.txt", "./_a.txt", stamp + "_a.txt", {}},
        {"/home/me/_a.txt/" + stamp + "_a.txt", "/home/me/a.txt", "/home/me/_a.txt", stamp + "_a.txt", {}},
        {"/_a.txt/" + stamp + "_a.txt", "/a.txt", "/_a.txt", stamp + "_a.txt", {}},
        {"../_x/" + stamp + "_x", "../x", "../_x", stamp + "_x", {}},
        {"docs//_a.txt//" + stamp + "_a.txt", "docs//a.txt", "docs//_a.txt", stamp + "_a.txt", {}},
        // A file whose own name starts with "_".
        {"__a.txt/" + stamp + "__a.txt", "_a.txt", "__a.txt", stamp + "__a.txt", {}},
        {"_docs/__a/" + stamp + "__a", "_docs/_a", "_docs/__a", stamp + "__a", {}},
    });
}

TEST(SnapshotArgumentOf, PathsOfNoSnapshotAreRefused) {
    const std::error_code notSnapshot = Error::notSnapshot;
    const std::string stamp = "69.12.16.09.23.59";
    std::vector<test::SnapshotArgumentCase> cases;
    for (const std::string& path : std::vector<std::string>{
             // The folder's name does not start with "_", or is "_" alone.
             "a.txt/" + stamp + "_a.txt",
             stamp + "_a.txt",
             "/" + stamp + "_a.txt",
             "_/" + stamp + "_",
             // The file name is not the stamp, "_" and the folder's name.
             "_a.txt/" + stamp + "_b.txt",
             "_a.txt/" + stamp + "_a.txt.bak",
             "_a.txt/" + stamp + "a.txt",
             "_a.txt/x" + stamp + "_a.txt",
             "_a.txt/a.txt",
             // The stamp is not valid.
             "_a.txt/69.13.16.09.23.59_a.txt",
             "_a.txt/69.02.29.09.23.59_a.txt",
             "_a.txt/69.12.16.24.00.00_a.txt",
             "_a.txt/69.12.16.9.23.59_a.txt",
             // A folder, not a file in it.
             "_a.txt",
             "_a.txt/",
             "_a.txt/" + stamp + "_a.txt/",
             "",
         })
        cases.push_back({path, {}, {}, {}, notSnapshot});
    test::expectSnapshotArguments(cases);
}

}  // namespace
}  // namespace fsnap
