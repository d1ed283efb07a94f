// SPDX-License-Identifier: MIT
// Shared ground for the fault tests: a run over a watch list whose middle
// entry fails, and the checks that every failed entry must pass.
#pragma once

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap::test {

// The moment the fault tests freeze the clock at (29 February 2024, 23:30
// UTC) and the stamp fsnap gives it.
inline constexpr long long frozenTime = 1709249400;
inline const std::string frozenStamp = "67.03.01.23.30.00";

// A stamp no run of these tests produces.
inline const std::string pastStamp = "00.01.01.00.00.00";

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

    // Whether the planted snapshot sits exactly where the run writes.
    [[nodiscard]] bool clockIsFrozen() const { return stamp_ == frozenStamp; }

    inline static const std::string earlierBytes = "the earlier snapshot, which must survive";

    ScopedTempDir dir_;
    RunOptions options_;
    std::string stamp_ = pastStamp;
};

// The folder of name holds exactly one snapshot, named as one, holding bytes.
inline void expectOneSnapshot(const std::string& name, const std::string& bytes) {
    const auto folder = std::filesystem::u8path("_" + name);
    const std::vector<std::string> files = listFolder(folder);
    ASSERT_EQ(files.size(), 1u) << "_" << name;
    static const std::regex stamp(R"(\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d_)");
    EXPECT_TRUE(std::regex_search(files[0], stamp, std::regex_constants::match_continuous)) << files[0];
    EXPECT_EQ(files[0].substr(18), name);
    EXPECT_EQ(readFile(folder / std::filesystem::u8path(files[0])), bytes);
}

// No temporary copy is left anywhere under the working directory.
inline void expectNoTemporaryFiles() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        const auto name = entry.path().filename().u8string();
        EXPECT_FALSE(name.starts_with(u8".fsnap-")) << entry.path();
    }
}

// Standard error holds exactly one line, and it starts with prefix.
inline void expectOneErrorLine(const std::string& err, const std::string& prefix) {
    EXPECT_TRUE(err.starts_with(prefix)) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The run over a.txt, name, c.txt went on past the failed entry: every
// progress line, exit status 1, both neighbours snapshotted in full.
inline void expectNeighboursSnapshotted(const RunResult& run, const std::string& name) {
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "0 a.txt\n1 " + name + "\n2 c.txt\n");
    expectOneSnapshot("a.txt", "first entry");
    expectOneSnapshot("c.txt", "last entry");
}

}  // namespace fsnap::test
