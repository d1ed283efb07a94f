// SPDX-License-Identifier: MIT
// Names on POSIX systems: "/" is the only separator, and every other byte,
// trailing blanks and dots included, belongs to the name.
#include <gtest/gtest.h>

#include "name_cases.hpp"
#include "platform/names.hpp"

namespace fsnap {
namespace {

TEST(SnapshotTargetOfOnPosix, OnlyTheSlashSeparates) {
    test::expectTargets({
        {"a\\b.txt", {"./a\\b.txt", ".", "_a\\b.txt", "a\\b.txt"}, {}},
        {"docs\\", {"./docs\\", ".", "_docs\\", "docs\\"}, {}},
        {"C:a.txt", {"./C:a.txt", ".", "_C:a.txt", "C:a.txt"}, {}},
        {"C:\\work\\a.txt", {"./C:\\work\\a.txt", ".", "_C:\\work\\a.txt", "C:\\work\\a.txt"}, {}},
        {"d\\e/f\\g", {"d\\e/f\\g", "d\\e/", "d\\e/_f\\g", "f\\g"}, {}},
    });
}

TEST(SnapshotTargetOfOnPosix, EveryByteOfTheNameCounts) {
    test::expectTargets({
        {"a.txt ", {"./a.txt ", ".", "_a.txt ", "a.txt "}, {}},
        {"a.txt.", {"./a.txt.", ".", "_a.txt.", "a.txt."}, {}},
        {"...", {"./...", ".", "_...", "..."}, {}},
        {" ", {"./ ", ".", "_ ", " "}, {}},
        {"docs/ .", {"docs/ .", "docs/", "docs/_ .", " ."}, {}},
        // Device names mean nothing special here.
        {"aux.txt", {"./aux.txt", ".", "_aux.txt", "aux.txt"}, {}},
        {"CON", {"./CON", ".", "_CON", "CON"}, {}},
        {"\xFF\xFE.txt", {"./\xFF\xFE.txt", ".", "_\xFF\xFE.txt", "\xFF\xFE.txt"}, {}},
    });
}

// Every byte of a name counts, case and bytes that are not UTF-8 included.
TEST(SameFileNameOnPosix, EveryByteCounts) {
    test::expectSameNames({
        {"a.txt", "a.txt", true},
        {"A.TXT", "a.txt", false},
        {"\xc3\xa4rger.txt", "\xc3\x84rger.txt", false},  // ä, Ä
        {"\xff\xfe", "\xff\xfe", true},
        {"\xff", "\xfe", false},
        {"a.txt", "a.txt ", false},
        {"", "", true},
    });
    EXPECT_EQ(platform::entryKey("a.txt"), "a.txt");
    EXPECT_EQ(platform::entryKey("\xff\xfe"), "\xff\xfe");
}

}  // namespace
}  // namespace fsnap
