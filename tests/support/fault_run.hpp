// SPDX-License-Identifier: MIT
// Shared ground for the tests of failed entries: a run over a watch list
// whose middle entry fails, and the checks that every failed entry must pass.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "system_behaviour.hpp"

namespace fsnap::test {

class FaultRun : public testing::Test {
protected:
    void SetUp() override {
        if (auto clock = frozenClock(frozenTime, "UTC")) {
            options_.environment = *clock;
            stamp_ = frozenStamp;
        }
    }

    // Two entries that must be snapshotted whatever happens to the one
    // between them.
    static void writeNeighbours() {
        writeFile("a.txt", "first entry");
        writeFile("c.txt", "last entry");
    }

    // The watch list a.txt, name, c.txt.
    static void writeWatchList(const std::string& name) { writeFile("._", "a.txt\n" + name + "\nc.txt\n"); }

    // Puts an earlier snapshot of name into its folder: under the stamp this
    // run's own snapshot gets when the clock can be frozen, so that a failed
    // copy would have to overwrite it, and under a past stamp otherwise.
    // Returns its path.
    std::filesystem::path plantEarlierSnapshot(const std::string& name) const {
        const auto folder = std::filesystem::u8path("_" + name);
        std::filesystem::create_directory(folder);
        const auto path = folder / std::filesystem::u8path(stamp_ + "_" + name);
        writeFile(path, earlierBytes);
        return path;
    }

    // The earlier snapshot of name is the only file in its folder, unchanged.
    void expectOnlyEarlierSnapshot(const std::string& name) const {
        EXPECT_EQ(listFolder(std::filesystem::u8path("_" + name)),
                  std::vector<std::string>{stamp_ + "_" + name});
        EXPECT_EQ(readFile(std::filesystem::u8path("_" + name + "/" + stamp_ + "_" + name)), earlierBytes);
    }

    inline static const std::string earlierBytes = "the earlier snapshot, which must survive";

    ScopedTempDir dir_;
    RunOptions options_;
    std::string stamp_ = pastStamp;
};

// The run over a.txt, name, c.txt went on past the failed entry: every
// progress line, exit status 1, both neighbours snapshotted in full.
inline void expectNeighboursSnapshotted(const RunResult& run, const std::string& name) {
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "0 a.txt\n1 " + shownPath(name) + "\n2 c.txt\n");
    expectOneSnapshot("a.txt", "first entry");
    expectOneSnapshot("c.txt", "last entry");
}

}  // namespace fsnap::test
