// SPDX-License-Identifier: MIT
// Snapshot names: "<stamp>_<name>" written and read back.
#include <gtest/gtest.h>

#include "files/naming.hpp"
#include "files/stamp.hpp"
#include "platform/clock.hpp"

namespace fsnap {
namespace {

// Reads and writes the stamp that starts a snapshot's file name: six two-digit fields, year down
// to second, with a dot between them. A good stamp must parse into its fields and print back as
// the same text, while a malformed or impossible one gives an empty optional. A file name counts
// as a snapshot when a valid stamp, an underscore and exactly the expected name make it up. The
// last test starts from clock times instead, and holds parseStamp against stampFieldsOf.
TEST(SnapshotName, ValidStampsReadBackIntoTheirFields) {
    const struct {
        const char* text;
        StampFields fields;
    } cases[] = {
        {"67.03.05.14.07.09", {67, 3, 5, 14, 7, 9}},
        {"00.01.01.00.00.00", {0, 1, 1, 0, 0, 0}},  // 2057, when the two digits restart
        {"99.12.31.23.59.59", {99, 12, 31, 23, 59, 59}},
        {"67.02.28.12.00.00", {67, 2, 28, 12, 0, 0}},
        // 29 February of a leap year is stamped as the shifted year's 1 March.
        {"67.03.01.23.30.00", {67, 3, 1, 23, 30, 0}},
        {"69.04.30.08.00.00", {69, 4, 30, 8, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fields = parseStamp(c.text);
        // An assertion that ends the test, because the lines below dereference the optional.
        ASSERT_TRUE(fields.has_value());
        EXPECT_EQ(*fields, c.fields);
        EXPECT_EQ(stampText(*fields), c.text);
    }
}

TEST(SnapshotName, WhatIsNotAValidStampIsRefused) {
    // 67.02.29 has the right shape, yet it is refused: 29 February 2024 is written as 67.03.01.
    // The entries with a leading plus or space would get past a number reader such as strtol,
    // which accepts both.
    for (const char* text :
         {"", "67.03.05.14.07.0", "67.03.05.14.07.090", "67-03-05-14-07-09", "67.03.05.14.07.9x",
          "67.00.05.14.07.09", "67.13.05.14.07.09", "67.03.00.14.07.09", "67.02.29.14.07.09",
          "67.04.31.14.07.09", "67.03.32.14.07.09", "67.03.05.24.07.09", "67.03.05.14.60.09",
          "67.03.05.14.07.60", "+7.03.05.14.07.09", " 7.03.05.14.07.09", "67.03.05.14.07.09 "}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseStamp(text).has_value());
    }
}

TEST(SnapshotName, OnlyTheFilesOwnSnapshotNamesAreRead) {
    EXPECT_EQ(snapshotFileName("67.03.05.14.07.09", "a.txt"), "67.03.05.14.07.09_a.txt");
    const struct {
        const char* fileName;
        const char* name;
        bool snapshot;
    } cases[] = {
        {"67.03.05.14.07.09_a.txt", "a.txt", true},
        {"67.03.05.14.07.09_a_b", "a_b", true},
        {"67.03.05.14.07.09_", "", true},
        {"67.03.05.14.07.09_a.txt", "b.txt", false},
        {"67.03.05.14.07.09_a.txt", "a.tx", false},
        {"67.03.05.14.07.09_a.txt.bak", "a.txt", false},
        {"67.03.05.14.07.09-a.txt", "a.txt", false},
        {".fsnap-12-0.tmp", "a.txt", false},
        {"67.02.30.14.07.09_a.txt", "a.txt", false},
        {"x67.03.05.14.07.09_a.txt", "a.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        // The name has to match to its last character: a.txt.bak is no snapshot of a.txt, nor
        // a.txt one of a.tx.
        EXPECT_EQ(parseSnapshotFileName(c.fileName, c.name).has_value(), c.snapshot);
    }
}

// What the clock writes reads back as the same fields, across the year
// that restarts the two digits and 29 February.
TEST(SnapshotName, StampsOfTheClockReadBack) {
    for (const platform::LocalTime time :
         {platform::LocalTime{2024, 2, 29, 23, 30, 0}, platform::LocalTime{2056, 12, 31, 23, 59, 59},
          platform::LocalTime{2057, 1, 1, 0, 0, 0}}) {
        const std::string stamp = stampOf(time);
        SCOPED_TRACE(stamp);
        const auto fields = parseStamp(stamp);
        ASSERT_TRUE(fields.has_value());
        // The clock's own fields would not match: 2024-02-29 reads back as 67, 3, 1.
        EXPECT_EQ(*fields, stampFieldsOf(time));
    }
}

}  // namespace
}  // namespace fsnap
