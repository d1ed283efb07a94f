// SPDX-License-Identifier: MIT
// A history copied without its times (cp -r, an archive, a sync tool): the
// copy's modification times run in the order of the copy, and every action
// still orders, dates and picks the newest by the stamps.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

using test::runFsnap;
using Paths = std::vector<std::string>;

class CopiedHistory : public testing::Test {
protected:
    test::ScopedTempDir dir_;
};

TEST_F(CopiedHistory, IsListedDiffedRestoredAndPrunedByItsStamps) {
    // The newest snapshot was copied first, the older one a second later,
    // both hours after they were taken.
    const std::string newest = test::plantSnapshot("plan.md", "2026-12-17 03:00:00", "newest\n");
    test::setModifiedTime(newest, test::secondsAt("2026-12-17 04:22:42"));
    const std::string older = test::plantSnapshot("plan.md", "2026-12-16 10:00:00", "older\n");
    test::setModifiedTime(older, test::secondsAt("2026-12-17 04:22:43"));
    test::writeFile("plan.md", "newest\n");

    const auto list = runFsnap({"--list", "plan.md"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "2026-12-16 10:00:00  6  " + older + "\n" + "2026-12-17 03:00:00  7  " + newest +
                            "  (same as now)\n");

    // The file is compared with its newest by stamp, which it matches.
    const auto diff = runFsnap({"--diff", "plan.md"});
    EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
    EXPECT_EQ(diff.out, "");

    const auto dryRun = runFsnap({"--prune", "1", "--dry-run", "plan.md"});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err;
    EXPECT_EQ(dryRun.out, "would remove " + older + "\n");

    // The newest by stamp holds what the file holds: no new snapshot is
    // kept before the older one is put back.
    const auto restore = runFsnap({"--restore", older});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(test::snapshotsOf("plan.md"), (Paths{older, newest}));
    EXPECT_EQ(test::readFile("plan.md"), "older\n");

    const auto prune = runFsnap({"--prune", "1", "plan.md"});
    EXPECT_EQ(prune.exitCode, 0) << prune.err;
    EXPECT_EQ(prune.out, "removed " + older + "\n");
    EXPECT_EQ(test::snapshotsOf("plan.md"), Paths{newest});
}

}  // namespace
}  // namespace fsnap
