// SPDX-License-Identifier: MIT
// --prune seen from its system calls (strace): one sync of the folder after
// a file's removals, none without them; a removal or the sync failing;
// a prune killed half-way.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "scoped_temp_dir.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::countLines;
using test::plantSnapshot;
using test::snapshotsOf;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;
using Paths = std::vector<std::string>;

// Runs --prune under strace in a temporary folder and checks fsnap's result, the system calls it
// made and the snapshots left on disk. Every test starts from the same five hourly snapshots of
// f.txt, and the policy that removes anything is 1, which spares just the newest. The table-driven
// tests run their cases one after another on that same history, so a later case starts from what
// an earlier one left.
class PruneCalls : public testing::Test {
protected:
    // The skip comes before any planting, so without strace no test body runs. Each snapshot's
    // bytes are its own moment as text, which lets a test tell later whether a survivor is still
    // whole.
    void SetUp() override {
        if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
        writeFile("f.txt", "now");
        for (const char* moment : {"2024-03-04 10:00:00", "2024-03-04 11:00:00", "2024-03-04 12:00:00",
                                   "2024-03-04 13:00:00", "2024-03-04 14:00:00"})
            planted_.push_back(plantSnapshot("f.txt", moment, moment));
    }

    static TracedOptions options(std::vector<std::string> strace) {
        TracedOptions traced;
        traced.strace = std::move(strace);
        return traced;
    }

    test::ScopedTempDir dir_;
    // Oldest first: index 0 is 10:00 and index 4 is 14:00, the one that policy 1 keeps.
    Paths planted_;
};

TEST_F(PruneCalls, SyncsTheFolderOnceAfterItsRemovals) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        int removals;
    } cases[] = {
        // In this order: the last removes what the first two leave.
        {"a dry run", {"--prune", "1", "--dry-run", "f.txt"}, 0},
        {"nothing to remove", {"--prune", "5", "f.txt"}, 0},
        {"four to remove", {"--prune", "1", "f.txt"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With -y strace prints the path behind each descriptor, which the check of the synced
        // folder below relies on.
        TracedRun run(c.args,
                      options({"-y", "-e", "trace=unlink,unlinkat,rename,renameat2,fsync,fdatasync"}));
        const auto result = run.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string log = run.log();
        // The bare name matches both unlink and unlinkat, so the count holds whichever call is
        // used.
        EXPECT_EQ(countLines(log, "unlink"), c.removals) << log;
        EXPECT_EQ(countLines(log, "rename"), 0) << log;
        EXPECT_EQ(countLines(log, "fdatasync("), 0) << log;
        EXPECT_EQ(countLines(log, "fsync("), c.removals > 0 ? 1 : 0) << log;
        // Without removals neither call is in the log, both searches give npos, and the order
        // check would fail.
        if (c.removals > 0) {
            // The folder itself, after the last removal.
            EXPECT_GT(log.find("fsync("), log.rfind("unlink")) << log;
            EXPECT_EQ(countLines(log, "/_f.txt>)"), 1) << log;
        }
    }
}

TEST_F(PruneCalls, AFailureIsReportedAndTheRestGoOn) {
    const struct {
        const char* what;
        std::string inject;
        std::string err;
        // What remains after the case. The second case starts with planted_[1] and planted_[4], so
        // it removes planted_[1] before its sync fails.
        Paths left;
    } cases[] = {
        {"the second removal fails",
         "inject=unlinkat:error=EIO:when=2",
         "fsnap: cannot remove snapshot '" + planted_[1] + "': Input/output error\n",
         {planted_[1], planted_[4]}},
        {"the folder's sync fails",
         "inject=fsync:error=EIO",
         "fsnap: cannot sync snapshot folder '_f.txt': Input/output error\n",
         {planted_[4]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Paths before = snapshotsOf("f.txt");
        TracedRun run({"--prune", "1", "f.txt"}, options({"-e", c.inject}));
        const auto result = run.finish();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.err);
        std::string out;
        // A removal that succeeded is still printed when the sync then fails; a snapshot that
        // stays gets no line.
        for (const auto& path : before)
            if (std::find(c.left.begin(), c.left.end(), path) == c.left.end())
                out += "removed " + path + "\n";
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(snapshotsOf("f.txt"), c.left);
    }
}

// Killed at the third removal (which the kernel may finish before the stop
// takes effect): the snapshots before it are gone, those after it whole.
TEST_F(PruneCalls, AKilledPruneLeavesEachSnapshotWholeOrGone) {
    TracedRun run({"--prune", "1", "f.txt"}, options(test::holdAt("unlinkat", 3)));
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    run.signal(SIGKILL);
    const auto result = run.finish();
    EXPECT_EQ(result.signal, SIGKILL);
    Paths left = snapshotsOf("f.txt");
    // Three left means the held removal of planted_[2] never happened; two means the kernel
    // completed it.
    if (left.size() == 3) {
        EXPECT_EQ(left[0], planted_[2]);
        left.erase(left.begin());
    }
    EXPECT_EQ(left, (Paths{planted_[3], planted_[4]}));
    // The folder is listed again because left may have lost its first entry above, and
    // planted_[2], if it survived, must be whole too.
    for (const auto& path : snapshotsOf("f.txt")) {
        const auto at = std::find(planted_.begin(), planted_.end(), path) - planted_.begin();
        const char* moments[] = {"2024-03-04 10:00:00", "2024-03-04 11:00:00", "2024-03-04 12:00:00",
                                 "2024-03-04 13:00:00", "2024-03-04 14:00:00"};
        EXPECT_EQ(test::readFile(path), moments[at]) << path;
    }
}

}  // namespace
}  // namespace fsnap
