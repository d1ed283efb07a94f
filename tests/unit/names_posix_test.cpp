// SPDX-License-Identifier: MIT
// Names on POSIX systems: "/" is the only separator, and every other byte,
// trailing blanks and dots included, belongs to the name.
#include <gtest/gtest.h>

#include "name_cases.hpp"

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

}  // namespace
}  // namespace fsnap
