// SPDX-License-Identifier: MIT
// The progress line: on a terminal as standard error, a run over several
// files shows one line rewritten in place and erased at the end, and a
// failure stands on a line of its own; a pipe sees none of it.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

using test::writeFile;

class Progress : public test::InFreshFolder {
protected:
    // Three files of 1,000 bytes, and b.txt's snapshot folder taken by a
    // plain file when withFailure, so that its snapshot fails.
    void makeTree(bool withFailure) {
        std::filesystem::create_directory("t");
        for (const char* name : {"t/a.txt", "t/b.txt", "t/c.txt"}) writeFile(name, std::string(1000, 'x'));
        if (withFailure) writeFile("t/_b.txt", "not a folder");
    }

    // With the clock standing still, the line is drawn once, for the first
    // file, and then only erased: what it shows does not hang on how fast
    // the machine is.
    void SetUp() override {
        clock_ = test::frozenClock(1765000000, "UTC");
        if (!clock_) GTEST_SKIP() << test::clockUnavailable;
    }

    [[nodiscard]] test::RunResult onTerminal(const std::vector<std::string>& args) const {
        test::RunOptions options;
        options.environment = *clock_;
        options.errorOnTerminal = true;
        return test::runFsnap(args, options);
    }

private:
    std::optional<std::map<std::string, std::string>> clock_;
};

// What erases a line of width characters, as fsnap writes it.
std::string erasure(std::size_t width) { return "\r" + std::string(width, ' ') + "\r"; }

TEST_F(Progress, ShownOnATerminalAndErasedAtTheEnd) {
    makeTree(false);
    const auto run = onTerminal({"--recursive", "t"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string first = "fsnap: 1 of 3 files, 1000 bytes";
    EXPECT_EQ(run.err, "\r\r" + first + erasure(first.size()));
}

TEST_F(Progress, AFailureStandsOnALineOfItsOwn) {
    makeTree(true);
    const auto run = onTerminal({"--recursive", "t"});
    EXPECT_EQ(run.exitCode, 1);
    // The plain file t/_b.txt is a file of the tree too, and comes first.
    const std::size_t failure = run.err.find("fsnap: cannot ");
    ASSERT_NE(failure, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("t/_b.txt", failure), std::string::npos) << run.err;
    // Before it, the line shown for the first file was erased; the failure
    // is the one line that stays.
    const std::string first = "fsnap: 1 of 4 files, 12 bytes";
    EXPECT_EQ(run.err.substr(0, failure), "\r\r" + first + erasure(first.size())) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST_F(Progress, NoneForOneFileOrAPipe) {
    makeTree(false);
    EXPECT_EQ(onTerminal({"t/a.txt"}).err, "");
    const auto piped = test::runFsnap({"--recursive", "t"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace fsnap
