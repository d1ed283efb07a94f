// SPDX-License-Identifier: MIT
// --changed: a snapshot only when the file's bytes differ from its newest
// snapshot's, checked on planted histories.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "tree.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::patternBytes;
using test::plantSnapshot;
using test::readFile;
using test::RunResult;
using test::snapshotsOf;
using test::writeFile;
using Paths = std::vector<std::string>;

// Larger than the blocks fsnap compares in, so that a difference in the
// middle lies in a later block than the first.
constexpr std::size_t size = (std::size_t{3} << 20) + 17;

class Changed : public testing::Test {
protected:
    static RunResult run(const std::vector<std::string>& args) { return test::runFsnap(args); }

    test::ScopedTempDir dir_;
};

std::string withByteFlipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
}

TEST_F(Changed, SnapshotsOnlyWhenTheBytesDiffer) {
    const std::string snapshot = patternBytes(size);
    const struct {
        const char* what;
        std::string now;  // the file's bytes
        bool taken;
    } cases[] = {
        {"unchanged", snapshot, false},
        {"one byte changed at the end", withByteFlipped(snapshot, size - 1), true},
        {"one byte changed in the middle", withByteFlipped(snapshot, size / 2), true},
        {"one byte changed at the start", withByteFlipped(snapshot, 0), true},
        {"one byte longer", snapshot + "x", true},
        {"one byte shorter", snapshot.substr(0, size - 1), true},
        {"empty", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("_f.bin");
        const std::string planted = plantSnapshot("f.bin", "2024-03-04 10:00:00", snapshot);
        writeFile("f.bin", c.now);
        const auto before = test::treeOf();

        const auto result = run({"--changed", "f.bin"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        if (!c.taken) {
            EXPECT_TRUE(test::treeOf() == before) << "an unchanged file changed the folder";
            continue;
        }
        const Paths after = snapshotsOf("f.bin");
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0], planted);
        EXPECT_TRUE(readFile(fs::u8path(after[1])) == c.now);
        EXPECT_TRUE(readFile(fs::u8path(planted)) == snapshot);
    }
}

TEST_F(Changed, AFileWithoutSnapshotsIsSnapshotted) {
    writeFile("f.txt", "first");
    const auto result = run({"--changed", "f.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const Paths after = snapshotsOf("f.txt");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(readFile(fs::u8path(after[0])), "first");

    // And once it has one that holds its bytes, not again.
    const auto again = run({"--changed", "f.txt"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(snapshotsOf("f.txt"), after);
}

// Only the newest snapshot counts: an older one with the same bytes does
// not spare a snapshot, an older different one does not force one.
TEST_F(Changed, ComparesWithTheNewestSnapshotOnly) {
    const struct {
        const char* what;
        std::vector<std::string> history;  // bytes of each snapshot, oldest first
        bool taken;
    } cases[] = {
        {"an older snapshot holds the bytes", {"now", "new"}, true},
        {"the newest holds them", {"new", "now"}, false},
        {"the newest holds them, older ones too", {"now", "new", "now"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("_f.txt");
        writeFile("f.txt", "now");
        const std::vector<std::string> moments{"2024-03-04 10:00:00", "2024-03-04 11:00:00",
                                               "2024-03-04 12:00:00"};
        Paths planted;
        for (std::size_t i = 0; i < c.history.size(); ++i)
            planted.push_back(plantSnapshot("f.txt", moments[i], c.history[i]));
        const auto result = run({"--changed", "f.txt"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(snapshotsOf("f.txt").size(), planted.size() + (c.taken ? 1 : 0));
    }
}

// The newest is the last written by its time, not the last by name.
// The newest is the last by its stamp, even where the modification times
// run the other way, as in a history copied without its times.
TEST_F(Changed, TheNewestIsTheLastByItsStamp) {
    writeFile("f.txt", "now");
    const std::string newest = plantSnapshot("f.txt", "2024-03-04 12:00:00", "now");
    test::setModifiedTime(newest, test::secondsAt("2024-03-04 10:00:00"));
    const std::string older = plantSnapshot("f.txt", "2024-03-04 11:00:00", "old");
    test::setModifiedTime(older, test::secondsAt("2024-03-04 13:00:00"));
    const auto result = run({"--changed", "f.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(snapshotsOf("f.txt").size(), 2u);
}

// In list mode an entry's progress line is printed only when a snapshot of
// it is taken, so a scheduled run that finds nothing changed prints nothing.
TEST_F(Changed, ListModePrintsTheLinesOfWhatItSnapshots) {
    writeFile("._", "same.txt\nnew.txt\nfresh.txt\n");
    writeFile("same.txt", "same");
    writeFile("new.txt", "new");
    writeFile("fresh.txt", "fresh");
    plantSnapshot("same.txt", "2024-03-04 10:00:00", "same");
    plantSnapshot("new.txt", "2024-03-04 10:00:00", "old");
    const auto result = run({"--changed"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "1 new.txt\n2 fresh.txt\n");
    EXPECT_EQ(result.err, "");

    const auto again = run({"--changed"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(snapshotsOf("same.txt").size(), 1u);
    EXPECT_EQ(snapshotsOf("new.txt").size(), 2u);
    EXPECT_EQ(snapshotsOf("fresh.txt").size(), 1u);
}

}  // namespace
}  // namespace fsnap
