// SPDX-License-Identifier: MIT
// A table of names and the snapshot targets they must give, shared by the
// name tests of both platforms.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "files/naming.hpp"
#include "files/target.hpp"
#include "platform/names.hpp"

namespace fsnap::test {

struct NameCase {
    std::string name;
    SnapshotTarget target;  // source, parent, folder, name; unused when error is set
    std::error_code error;
};

// The stamp the cases' snapshot paths are checked with.
inline const std::string sampleStamp = "67.03.05.14.07.09";

inline void expectTargets(const std::vector<NameCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        SnapshotTarget target{"unchanged", "unchanged", "unchanged", "unchanged"};
        const std::error_code ec = snapshotTargetOf(c.name, target);
        EXPECT_EQ(ec, c.error) << ec.message();
        if (c.error) continue;
        EXPECT_EQ(target.source, c.target.source);
        EXPECT_EQ(target.parent, c.target.parent);
        EXPECT_EQ(target.folder, c.target.folder);
        EXPECT_EQ(target.name, c.target.name);
        // Every snapshot lies in the folder and ends in the file's name.
        EXPECT_EQ(snapshotPath(target, snapshotFileName(sampleStamp, target.name)),
                  c.target.folder + platform::separator() + sampleStamp + "_" + c.target.name);
    }
}

// A snapshot's path and what it must name: the file (shown and as its
// target's folder) and the snapshot's own file name; or the error.
struct SnapshotArgumentCase {
    std::string path;
    std::string file;
    std::string folder;
    std::string fileName;
    std::error_code error;
};

inline void expectSnapshotArguments(const std::vector<SnapshotArgumentCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        SnapshotArgument snapshot;
        const std::error_code ec = snapshotArgumentOf(c.path, snapshot);
        EXPECT_EQ(ec, c.error) << ec.message();
        if (c.error) continue;
        EXPECT_EQ(snapshot.file, c.file);
        EXPECT_EQ(snapshot.target.folder, c.folder);
        EXPECT_EQ(snapshot.fileName, c.fileName);
        // The file's own target, as a snapshot of it would have.
        SnapshotTarget target;
        ASSERT_FALSE(snapshotTargetOf(c.file, target));
        EXPECT_EQ(snapshot.target.source, target.source);
        EXPECT_EQ(snapshot.target.name, target.name);
    }
}

// Two file names and whether they name the same entry of a folder.
struct SameNameCase {
    std::string a;
    std::string b;
    bool same;
};

// Checks both forms of the one rule: the names' comparison
// (platform::sameFileName) and their keys (platform::entryKey), each way
// round.
inline void expectSameNames(const std::vector<SameNameCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE("names \"" + c.a + "\" and \"" + c.b + "\"");
        EXPECT_EQ(platform::sameFileName(c.a, c.b), c.same);
        EXPECT_EQ(platform::sameFileName(c.b, c.a), c.same);
        EXPECT_EQ(platform::entryKey(c.a) == platform::entryKey(c.b), c.same);
    }
}

}  // namespace fsnap::test
