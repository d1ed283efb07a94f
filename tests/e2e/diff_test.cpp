// SPDX-License-Identifier: MIT
// fsnap --diff: a file against its newest snapshot, or a snapshot against its
// file, as unified diffs that patch applies; the exit status as diff's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "patch_program.hpp"
#include "platform/clock.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::plantFile;
using test::readFile;
using test::runFsnap;
using test::shownPath;
using test::writeFile;

// Expected error lines are built around this shared text, so the tests check fsnap's own wording
// in full and take the reason for the failure from one place.
const std::string noSuchFile = test::failureText(test::Failure::noSuchFile);

// Tests here follow one path: write a file, let fsnap take a real snapshot through snapshotOf,
// change the file, then check the output, error text and exit status of --diff. File names are
// relative, so fsnap must run in the folder where the test wrote them.
class Diff : public testing::Test {
protected:
    // Snapshots name (a file in the current folder) with fsnap itself, and
    // returns the snapshot's path as --list shows it.
    static std::string snapshotOf(const std::string& name) {
        // Call this once for each name in a test. The folder must then hold exactly one entry, and
        // a second call in a later second would add another and fail the count.
        const auto run = runFsnap({name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> snapshots = test::listFolder("_" + name);
        EXPECT_EQ(snapshots.size(), 1u);
        // EXPECT_EQ lets the test go on after a wrong count, so the empty case is handled here;
        // back() on an empty vector would be undefined.
        return snapshots.empty() ? std::string() : shownPath("_" + name + "/" + snapshots.back());
    }

    // GoogleTest builds a new fixture object for each test, so snapshots left by one test cannot
    // be counted by the next.
    test::ScopedTempDir dir_;
};

// The time a header line shows for a file modified at a whole second: the
// local date and time with nine digits of fraction and the zone's offset,
// in this process's time zone, which fsnap shares.
std::string headerTime(long long seconds) {
    // The zone's offset is found by reading the local wall-clock time as if it were UTC and
    // subtracting the real time. For 1700000000 (22:13:20 UTC) in a zone one hour ahead, the local
    // time is 23:13:20, asUtc is 1700003600, and the difference of 3600 seconds gives 60 minutes,
    // shown as +0100.
    const platform::LocalTime local = platform::localTimeAt(seconds);
    using namespace std::chrono;
    // The count of sys_days is in days since 1970-01-01, hence the factor 86400 before the hours,
    // minutes and seconds are added.
    const long long asUtc =
        sys_days{year{local.year} / local.month / local.day}.time_since_epoch().count() * 86400LL +
        local.hour * 3600LL + local.minute * 60LL + local.second;
    const long long offset = (asUtc - seconds) / 60;
    char text[64];
    // The sign is written on its own and the hours and minutes come from the absolute value, so
    // -210 minutes gives -0330 and not a second minus sign in the minutes. The fraction is fixed
    // at nine zeros, so this text is right only for files whose times were set to a whole second.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.000000000 %c%02lld%02lld", local.year,
                  local.month, local.day, local.hour, local.minute, local.second, offset < 0 ? '-' : '+',
                  std::llabs(offset) / 60, std::llabs(offset) % 60);
    return text;
}

// The two header lines of a diff from the snapshot to the file (written
// with '/', shown with the system's separator), each modified at the whole
// second given.
std::string headers(const std::string& snapshot, long long snapshotTime, const std::string& file,
                    long long fileTime) {
    // The times come from the files' modification times, so a test that compares these lines
    // exactly must set both times after its last write to either file.
    return "--- " + shownPath(snapshot) + "\t" + headerTime(snapshotTime) + "\n+++ " + shownPath(file) +
           "\t" + headerTime(fileTime) + "\n";
}

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// Stands in for headerTime where a test leaves the modification times as they fall and can check
// only their shape.
const std::string timePattern = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{9} [+-]\d{4})";

TEST_F(Diff, PatchTurnsTheSnapshotIntoTheFile) {
    if (const std::string why = test::patchUnavailable(); !why.empty()) GTEST_SKIP() << why;
    std::string farApart = numberedLines(200);
    farApart.replace(farApart.find("line 10\n"), 8, "line ten\n");
    farApart.replace(farApart.find("line 150\n"), 9, "");
    const struct {
        const char* title;
        std::string then;
        std::string now;
    } cases[] = {
        {"a line changed", "a\nb\nc\n", "a\nB\nc\n"},
        {"lines added at the end", "a\n", "a\nb\nc\n"},
        {"lines deleted at the start", "a\nb\nc\nd\n", "c\nd\n"},
        {"from empty", "", "new\ntext\n"},
        {"to empty", "old\ntext\n", ""},
        {"the last line gets its LF", "a\nb", "a\nb\n"},
        {"the last line loses its LF", "a\nb\n", "a\nb"},
        {"CR LF lines", "one\r\ntwo\r\nthree\r\n", "one\r\n2\r\nthree\r\n"},
        {"changes far apart in a long file", numberedLines(200), farApart},
        {"nothing in common", "a\nb\nc\n", "x\ny\n"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A new name for each case gives it a snapshot folder of its own, as snapshotOf expects
        // exactly one snapshot there.
        const std::string name = "file" + std::to_string(++number) + ".txt";
        writeFile(name, c.then);
        const std::string snapshot = snapshotOf(name);
        writeFile(name, c.now);
        const auto run = runFsnap({"--diff", name});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(
            std::regex_search(run.out, std::regex("^--- " + snapshot + "\t" + timePattern + "\n\\+\\+\\+ " +
                                                  name + "\t" + timePattern + "\n@@ -")))
            << run.out;
        // The round trip is the real check: the snapshot's bytes plus the diff must give the
        // file's bytes, including a missing last LF or CR LF endings. The snapshot itself must
        // come through both the diff and the patch unchanged.
        writeFile("change.diff", run.out);
        ASSERT_TRUE(test::applyWithPatch(snapshot, "change.diff", "patched")) << run.out;
        EXPECT_EQ(readFile("patched"), c.now);
        EXPECT_EQ(readFile(snapshot), c.then);
    }
}

// The header carries a tab after the name, so "patch -p0 < change.diff"
// finds a file whose name has spaces and letters beyond ASCII: the change
// since the snapshot, made again after the file went back to it.
TEST_F(Diff, PatchFindsTheFileByTheHeaders) {
    if (const std::string why = test::patchUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::string name = "r\xC3\xA9sum\xC3\xA9 final.txt";
    writeFile(fs::u8path(name), "one\ntwo\n");
    snapshotOf(name);
    writeFile(fs::u8path(name), "one\n2\nthree\n");
    const auto run = runFsnap({"--diff", name});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    writeFile("change.diff", run.out);
    // The file must be back at the snapshot's bytes before patch runs, since the diff leads from
    // those to the changed text.
    writeFile(fs::u8path(name), "one\ntwo\n");
    ASSERT_TRUE(test::applyByHeaders("change.diff")) << run.out;
    EXPECT_EQ(readFile(fs::u8path(name)), "one\n2\nthree\n");
}

TEST_F(Diff, ExitStatusZeroWhenSameOneWhenDifferentTwoOnTrouble) {
    writeFile("same.txt", "same\n");
    snapshotOf("same.txt");
    writeFile("changed.txt", "old\n");
    const std::string changedSnapshot = snapshotOf("changed.txt");
    writeFile("changed.txt", "new\n");
    // The times are set after the last write, because writing changed.txt again would replace its
    // time. With both fixed, the whole diff can be compared byte for byte.
    test::setModifiedTime(changedSnapshot, 1'700'000'000);
    test::setModifiedTime("changed.txt", 1'700'000'123);
    writeFile("fresh.txt", "never snapshotted\n");
    writeFile("gone.txt", "deleted after its snapshot\n");
    // The snapshot is taken before the file is removed, so the trouble here is the missing file
    // and not a lack of snapshots, as it is for fresh.txt.
    snapshotOf("gone.txt");
    fs::remove("gone.txt");

    // A hunk range of one line leaves out its count, so the header reads -1 +1 and not -1,1 +1,1.
    const std::string changedDiff =
        headers(changedSnapshot, 1'700'000'000, "changed.txt", 1'700'000'123) + "@@ -1 +1 @@\n-old\n+new\n";
    const std::string noSnapshots = "fsnap: cannot compare 'fresh.txt': has no snapshots\n";
    const std::string goneMissing = "fsnap: cannot read 'gone.txt': " + noSuchFile + "\n";
    const struct {
        const char* name;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {"same.txt", 0, "", ""},
        {"changed.txt", 1, changedDiff, ""},
        {"fresh.txt", 2, "", noSnapshots},
        {"gone.txt", 2, "", goneMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runFsnap({"--diff", c.name});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }

    // A usage error is trouble too, and compares nothing.
    for (const auto& args : {std::vector<std::string>{"--diff", "--lst", "changed.txt"},
                             std::vector<std::string>{"--diff", "--keep", "3", "changed.txt"},
                             std::vector<std::string>{"changed.txt", "--diff", "--list"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto run = runFsnap(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("fsnap: ")) << run.err;
    }

    // Trouble outweighs a difference, and the other names are still compared.
    const auto mixed = runFsnap({"--diff", "fresh.txt", "changed.txt", "same.txt", "gone.txt"});
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_EQ(mixed.out, changedDiff);
    EXPECT_EQ(mixed.err, noSnapshots + goneMissing);
}

TEST_F(Diff, BinaryFilesAreReportedNotShown) {
    // The explicit length of 9 keeps the NUL bytes and what follows. Built from the literal alone,
    // the string would end at the first NUL, and the old and new contents would be the same four
    // bytes.
    writeFile("image.bin", std::string("\x89PNG\0\0old", 9));
    const std::string snapshot = snapshotOf("image.bin");
    const auto unchanged = runFsnap({"--diff", "image.bin"});
    EXPECT_EQ(unchanged.exitCode, 0);
    EXPECT_EQ(unchanged.out, "");

    writeFile("image.bin", std::string("\x89PNG\0\0new", 9));
    const auto changed = runFsnap({"--diff", "image.bin"});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(changed.out, "Binary files " + snapshot + " and image.bin differ\n");
    EXPECT_EQ(changed.err, "");

    // Text that becomes binary is binary too.
    writeFile("notes.txt", "text\n");
    const std::string notes = snapshotOf("notes.txt");
    // Five bytes of text and one NUL: a single NUL on the file's side is enough, though the
    // snapshot is plain text.
    writeFile("notes.txt", std::string("text\n\0", 6));
    EXPECT_EQ(runFsnap({"--diff", "notes.txt"}).out, "Binary files " + notes + " and notes.txt differ\n");
}

TEST_F(Diff, ASnapshotIsComparedWithItsFile) {
    fs::create_directories("docs/_plan.md");
    // Copied without their times: the stamps date them, the second newer.
    plantFile("docs/_plan.md/69.01.01.10.00.00_plan.md", "first\nplan\n", 1000000000);
    plantFile("docs/_plan.md/69.01.02.10.00.00_plan.md", "second\nplan\n", 1000000000);
    plantFile("docs/plan.md", "third\nplan\n", 1000000060);

    const auto older = runFsnap({"--diff", "docs/_plan.md/69.01.01.10.00.00_plan.md"});
    EXPECT_EQ(older.exitCode, 1);
    // The header shows the snapshot's modification time, not its stamp; the stamp appears only as
    // part of the path.
    EXPECT_EQ(older.out,
              headers("docs/_plan.md/69.01.01.10.00.00_plan.md", 1000000000, "docs/plan.md", 1000000060) +
                  "@@ -1,2 +1,2 @@\n-first\n+third\n plan\n");
    EXPECT_EQ(older.err, "");

    // The file alone is compared with its newest snapshot.
    const auto newest = runFsnap({"--diff", "docs/plan.md"});
    EXPECT_EQ(newest.exitCode, 1);
    EXPECT_EQ(newest.out,
              headers("docs/_plan.md/69.01.02.10.00.00_plan.md", 1000000000, "docs/plan.md", 1000000060) +
                  "@@ -1,2 +1,2 @@\n-second\n+third\n plan\n");

    // A snapshot of the file's present bytes is the same.
    writeFile("docs/_plan.md/69.01.03.10.00.00_plan.md", "third\nplan\n");
    // The two files have different modification times, so status 0 shows that the bytes alone
    // decide.
    EXPECT_EQ(runFsnap({"--diff", "docs/_plan.md/69.01.03.10.00.00_plan.md"}).exitCode, 0);

    const auto missing = runFsnap({"--diff", "docs/_plan.md/69.01.04.10.00.00_plan.md"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "fsnap: cannot read '" + shownPath("docs/_plan.md/69.01.04.10.00.00_plan.md") +
                               "': " + noSuchFile + "\n");

    // A folder named like a snapshot is none.
    fs::create_directory("docs/_plan.md/69.01.05.10.00.00_plan.md");
    const auto folder = runFsnap({"--diff", "docs/_plan.md/69.01.05.10.00.00_plan.md"});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.err, "fsnap: cannot read '" + shownPath("docs/_plan.md/69.01.05.10.00.00_plan.md") +
                              "': is a folder, not a file\n");

    // Removed last, since the comparisons above need the file. The snapshot named below still
    // exists, so the error must name the file it belongs to.
    fs::remove("docs/plan.md");
    const auto fileGone = runFsnap({"--diff", "docs/_plan.md/69.01.01.10.00.00_plan.md"});
    EXPECT_EQ(fileGone.exitCode, 2);
    EXPECT_EQ(fileGone.out, "");
    EXPECT_EQ(fileGone.err, "fsnap: cannot read '" + shownPath("docs/plan.md") + "': " + noSuchFile + "\n");
}

TEST_F(Diff, SeveralFilesOneAfterTheOtherAndTheWatchList) {
    writeFile("a.txt", "a\n");
    snapshotOf("a.txt");
    writeFile("b.txt", "b\n");
    snapshotOf("b.txt");
    writeFile("c.txt", "c\n");
    snapshotOf("c.txt");
    writeFile("a.txt", "A\n");
    writeFile("c.txt", "C\n");
    // The diffs of single runs serve as the expected text for the joint runs, which saves fixing
    // any times. The files must not be written again after this, or their header times would
    // change.
    const auto a = runFsnap({"--diff", "a.txt"});
    const auto c = runFsnap({"--diff", "c.txt"});
    // These stop the test at once, because empty output from a failed run would make the
    // comparisons below meaningless.
    ASSERT_EQ(a.exitCode, 1);
    ASSERT_EQ(c.exitCode, 1);

    const auto several = runFsnap({"--diff", "a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(several.exitCode, 1);
    // The unchanged b.txt adds nothing between the two diffs, not even a separator.
    EXPECT_EQ(several.out, a.out + c.out);
    EXPECT_EQ(several.err, "");

    ASSERT_EQ(runFsnap({"init"}).exitCode, 0);
    // The list has the reverse order of the command line above, so the output must follow the
    // list. Unlike a plain run over the watch list, --diff prints no numbered progress lines.
    writeFile("._", "c.txt\nb.txt\na.txt\n");
    const auto listed = runFsnap({"--diff"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.out, c.out + a.out);
    EXPECT_EQ(listed.err, "");
}

}  // namespace
}  // namespace fsnap
