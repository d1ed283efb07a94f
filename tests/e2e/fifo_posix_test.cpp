// SPDX-License-Identifier: MIT
// A FIFO (named pipe) at a FILE's place, with no one at its other end: no
// action waits on it. A snapshot, --diff and --restore refuse it in one line;
// --list and --prune still work on the file's history. A run that opened the
// FIFO to read it would wait for a writer for ever, and the test's time
// limit would end it as failed.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::plantSnapshot;
using test::runFsnap;
using test::snapshotsOf;
using Names = std::vector<std::string>;

using FifoAtFilesPlace = test::InFreshFolder;

const std::string fifoReason = "is a FIFO (named pipe), not a file";

TEST_F(FifoAtFilesPlace, NoActionWaitsOnIt) {
    // Three snapshots from when a.txt was a file, then a FIFO in its place.
    const Names history{plantSnapshot("a.txt", "2024-01-01 10:00:00", "one"),
                        plantSnapshot("a.txt", "2024-01-02 10:00:00", "two"),
                        plantSnapshot("a.txt", "2024-01-03 10:00:00", "six")};
    ASSERT_EQ(test::makeFifo("a.txt"), "");

    const struct {
        const char* what;
        Names args;
        int exitCode;
        std::string err;
        std::string out;
        Names left;  // the history afterwards
    } cases[] = {
        {"snapshot", {"a.txt"}, 1, "fsnap: cannot snapshot 'a.txt': " + fifoReason + "\n", "", history},
        // The snapshot fails, so --keep removes nothing.
        {"snapshot with --keep",
         {"--keep", "1", "a.txt"},
         1,
         "fsnap: cannot snapshot 'a.txt': " + fifoReason + "\n",
         "",
         history},
        {"diff with the newest",
         {"--diff", "a.txt"},
         2,
         "fsnap: cannot read 'a.txt': " + fifoReason + "\n",
         "",
         history},
        {"diff of a snapshot",
         {"--diff", history[0]},
         2,
         "fsnap: cannot read 'a.txt': " + fifoReason + "\n",
         "",
         history},
        {"restore",
         {"--restore", history[0]},
         1,
         "fsnap: cannot restore '" + history[0] + "' onto 'a.txt': " + fifoReason + "\n",
         "",
         history},
        // The history is shown; none of it can be the same as now.
        {"list",
         {"--list", "a.txt"},
         1,
         "fsnap: cannot read 'a.txt': " + fifoReason + "\n",
         "2024-01-01 10:00:00  3  " + history[0] + "\n" + "2024-01-02 10:00:00  3  " + history[1] + "\n" +
             "2024-01-03 10:00:00  3  " + history[2] + "\n",
         history},
        {"prune, dry run",
         {"--prune", "1", "--dry-run", "a.txt"},
         0,
         "",
         "would remove " + history[0] + "\n" + "would remove " + history[1] + "\n",
         history},
        // Last, as it thins the history the others use.
        {"prune",
         {"--prune", "1", "a.txt"},
         0,
         "",
         "removed " + history[0] + "\n" + "removed " + history[1] + "\n",
         {history[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = runFsnap(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(snapshotsOf("a.txt"), c.left);
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status("a.txt")));
    }
}

}  // namespace
}  // namespace fsnap
