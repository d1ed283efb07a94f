// SPDX-License-Identifier: MIT
// A table of names and the snapshot targets they must give, shared by the
// name tests of both platforms.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "files/files.hpp"
#include "names.hpp"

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
        EXPECT_EQ(snapshotPath(target, sampleStamp),
                  c.target.folder + "/" + sampleStamp + "_" + c.target.name);
    }
}

}  // namespace fsnap::test
