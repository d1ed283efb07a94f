// SPDX-License-Identifier: MIT
// Names on Windows: "\" separates as well as "/", a drive prefix is a root,
// the file system drops trailing blanks and dots of the last part, and
// device names are refused.
#include <vector>

#include <gtest/gtest.h>

#include "files/errors.hpp"
#include "name_cases.hpp"
#include "platform/names.hpp"

namespace fsnap {
namespace {

using test::NameCase;

TEST(SnapshotTargetOfOnWindows, BackslashesAndDrivesSeparate) {
    test::expectTargets({
        {"docs\\a.txt", {"docs\\a.txt", "docs\\", "docs\\_a.txt", "a.txt"}, {}},
        {".\\a.txt", {".\\a.txt", ".\\", ".\\_a.txt", "a.txt"}, {}},
        {"..\\x.txt", {"..\\x.txt", "..\\", "..\\_x.txt", "x.txt"}, {}},
        {"C:\\work\\a.txt", {"C:\\work\\a.txt", "C:\\work\\", "C:\\work\\_a.txt", "a.txt"}, {}},
        {"C:\\a.txt", {"C:\\a.txt", "C:\\", "C:\\_a.txt", "a.txt"}, {}},
        {"C:/a.txt", {"C:/a.txt", "C:/", "C:/_a.txt", "a.txt"}, {}},
        {"C:notes.txt", {"C:notes.txt", "C:", "C:_notes.txt", "notes.txt"}, {}},
        {"d:sub\\n.txt", {"d:sub\\n.txt", "d:sub\\", "d:sub\\_n.txt", "n.txt"}, {}},
        {"C:/work\\sub/a.txt", {"C:/work\\sub/a.txt", "C:/work\\sub/", "C:/work\\sub/_a.txt", "a.txt"}, {}},
        {"docs/sub\\a.txt", {"docs/sub\\a.txt", "docs/sub\\", "docs/sub\\_a.txt", "a.txt"}, {}},
        {"\\a.txt", {"\\a.txt", "\\", "\\_a.txt", "a.txt"}, {}},
        {"\\\\server\\share\\a.txt",
         {"\\\\server\\share\\a.txt", "\\\\server\\share\\", "\\\\server\\share\\_a.txt", "a.txt"},
         {}},
    });
}

// The file, its folder and its snapshots all use the name the file system
// keeps, so that they agree with each other.
TEST(SnapshotTargetOfOnWindows, TrailingBlanksAndDotsAreDropped) {
    test::expectTargets({
        {"a.txt ", {"./a.txt", ".", "_a.txt", "a.txt"}, {}},
        {"a.txt. . ", {"./a.txt", ".", "_a.txt", "a.txt"}, {}},
        {"docs\\a.txt.", {"docs\\a.txt", "docs\\", "docs\\_a.txt", "a.txt"}, {}},
        {" a.txt", {"./ a.txt", ".", "_ a.txt", " a.txt"}, {}},
        {"a .txt", {"./a .txt", ".", "_a .txt", "a .txt"}, {}},
    });
}

TEST(SnapshotTargetOfOnWindows, NamesOfNoFileAreRefused) {
    std::vector<NameCase> cases;
    for (const char* name : {"...", " ", ". .", "docs\\", "docs\\.", "docs\\..", "C:", "C:\\", "C:/", "C:..",
                             "\\\\server\\share\\", "docs\\ .."})
        cases.push_back({name, {}, Error::noFileName});
    test::expectTargets(cases);
}

TEST(SnapshotTargetOfOnWindows, DeviceNamesAreRefused) {
    std::vector<NameCase> cases;
    for (const char* name : {"aux", "AUX", "con", "Prn", "nul", "COM1", "com9", "LPT1", "lpt9", "aux.txt",
                             "NUL.tar.gz", "con ", "docs\\con", "C:\\work\\com3.log", "C:lpt2"})
        cases.push_back({name, {}, Error::deviceName});
    for (const char* name : {"auxiliary.txt", "com10", "lpt0", "connect", "nul_", "a.aux"})
        cases.push_back({name, {"./" + std::string(name), ".", "_" + std::string(name), name}, {}});
    test::expectTargets(cases);
}

// A snapshot's path on Windows: either separator, and drives.
TEST(SnapshotArgumentOfOnWindows, BackslashesAndDrivesSeparate) {
    const std::string stamp = "69.12.16.09.23.59";
    test::expectSnapshotArguments({
        {"docs\\_plan.md\\" + stamp + "_plan.md", "docs\\plan.md", "docs\\_plan.md", stamp + "_plan.md", {}},
        {"docs\\_plan.md/" + stamp + "_plan.md", "docs\\plan.md", "docs\\_plan.md", stamp + "_plan.md", {}},
        {"C:\\work\\_a.txt\\" + stamp + "_a.txt",
         "C:\\work\\a.txt",
         "C:\\work\\_a.txt",
         stamp + "_a.txt",
         {}},
        {"C:_a.txt\\" + stamp + "_a.txt", "C:a.txt", "C:_a.txt", stamp + "_a.txt", {}},
        // The file system drops the trailing dot of the last part.
        {"_a.txt\\" + stamp + "_a.txt.", "a.txt", "_a.txt", stamp + "_a.txt", {}},
    });
    test::expectSnapshotArguments({
        {"C:\\" + stamp + "_a.txt", {}, {}, {}, Error::notSnapshot},
        {"_con\\" + stamp + "_con", {}, {}, {}, Error::deviceName},
    });
}

// Windows names ignore case: an editor that saves A.TXT saves a.txt, and
// _a.txt holds the snapshots of A.TXT.
TEST(SameFileNameOnWindows, CaseIsIgnoredAndNothingElse) {
    test::expectSameNames({
        {"a.txt", "a.txt", true},
        {"a.txt", "A.TXT", true},
        {"\xc3\xa4rger.txt", "\xc3\x84RGER.TXT", true},  // ä, Ä
        {"\xef\xbd\x81.txt", "\xef\xbc\xa1.TXT", true},  // fullwidth a, A
        {"a.txt", "b.txt", false},
        {"a.txt", "a.tx", false},
        {"", "", true},
        {"a", "", false},
    });
    EXPECT_EQ(platform::entryKey("a.txt"), platform::entryKey("A.TXT"));
}

}  // namespace
}  // namespace fsnap
