// SPDX-License-Identifier: MIT
// fsnap --restore on every platform: what the file holds afterwards, where
// what it held is kept (and that no snapshot is taken without need), the
// line that says so, and the arguments that name no snapshot.
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::shownPath;
using test::writeFile;
using Names = std::vector<std::string>;

// Stamps of snapshots planted by the tests: long past, so that a snapshot
// fsnap takes now is the newest.
const std::string older = "00.01.01.00.00.00";
const std::string newer = "00.01.02.00.00.00";

class Restore : public testing::Test {
protected:
    // Puts a snapshot of file (which may have folders in front of it) with
    // the given stamp and bytes into its folder; returns its path as --list
    // prints it.
    static std::string plant(const std::string& file, const std::string& stamp, const std::string& bytes) {
        const std::string name = fs::path(file).filename().string();
        const std::string folder = fs::path(file).parent_path().string();
        const std::string path =
            shownPath((folder.empty() ? "" : folder + "/") + "_" + name + "/" + stamp + "_" + name);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, bytes);
        return path;
    }

    // The snapshots in name's folder that were not planted: those fsnap took.
    static Names taken(const std::string& name) {
        Names found;
        for (const auto& file : listFolder("_" + name))
            if (!file.starts_with("00.")) found.push_back(file);
        return found;
    }

    test::ScopedTempDir dir_;
};

// A snapshot fsnap took of name: a stamp, "_" and the name.
void expectSnapshotName(const std::string& file, const std::string& name) {
    EXPECT_TRUE(std::regex_match(file.substr(0, 17), std::regex(test::stampPattern))) << file;
    EXPECT_EQ(file.substr(17), "_" + name);
}

// The file's bytes differ from the snapshot's and are kept nowhere: they go
// into a new snapshot first, then the file holds the snapshot's bytes.
TEST_F(Restore, ChangedFileIsKeptFirst) {
    writeFile("notes.md", "what the file holds now");
    const std::string snapshot = plant("notes.md", older, "an older version");

    const auto run = runFsnap({"--restore", snapshot});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile("notes.md"), "an older version");
    const Names kept = taken("notes.md");
    ASSERT_EQ(kept.size(), 1u);
    expectSnapshotName(kept[0], "notes.md");
    EXPECT_EQ(readFile("_notes.md/" + kept[0]), "what the file holds now");
    EXPECT_EQ(readFile(snapshot), "an older version");
    EXPECT_EQ(run.out, shownPath("restored notes.md from " + snapshot +
                                 "; what it held is kept in _notes.md/" + kept[0] + "\n"));
}

// A file that already holds the snapshot's bytes is left as it is: not
// rewritten, and no snapshot taken.
TEST_F(Restore, FileThatHoldsTheSnapshotIsLeftAlone) {
    writeFile("notes.md", "the same bytes");
    const std::string snapshot = plant("notes.md", older, "the same bytes");
    plant("notes.md", newer, "a newer version");
    const auto written = fs::last_write_time("notes.md");

    const auto run = runFsnap({"--restore", snapshot});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "notes.md already holds " + snapshot + "; nothing changed\n");
    EXPECT_EQ(readFile("notes.md"), "the same bytes");
    EXPECT_EQ(fs::last_write_time("notes.md"), written);
    EXPECT_EQ(listFolder("_notes.md"), (Names{older + "_notes.md", newer + "_notes.md"}));
}

// The file's bytes are those of its newest snapshot: they are kept already,
// and no second copy of them is taken.
TEST_F(Restore, FileThatItsNewestSnapshotHoldsTakesNoSnapshot) {
    writeFile("notes.md", "the newest version");
    const std::string snapshot = plant("notes.md", older, "an older version");
    const std::string newest = plant("notes.md", newer, "the newest version");

    const auto run = runFsnap({"--restore", snapshot});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "restored notes.md from " + snapshot + "; what it held was already kept in " + newest + "\n");
    EXPECT_EQ(readFile("notes.md"), "an older version");
    EXPECT_EQ(taken("notes.md"), Names{});
}

// A file that is gone is made again from its snapshot.
TEST_F(Restore, DeletedFileIsMadeAgain) {
    const std::string snapshot = plant("docs/plan.md", older, "the plan");

    const auto run = runFsnap({"--restore", snapshot});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, shownPath("restored docs/plan.md from " + snapshot + "; it did not exist\n"));
    EXPECT_EQ(readFile("docs/plan.md"), "the plan");
    EXPECT_EQ(listFolder("docs"), (Names{"_plan.md", "plan.md"}));
    EXPECT_EQ(listFolder("docs/_plan.md"), Names{older + "_plan.md"});
}

// The same restore twice in a row: the second finds the file as the first
// left it, and takes no snapshot.
TEST_F(Restore, RestoringTwiceTakesNoNeedlessSnapshot) {
    writeFile("a.txt", "edited");
    const std::string snapshot = plant("a.txt", older, "original");

    const auto first = runFsnap({"--restore", snapshot});
    const auto second = runFsnap({"--restore", snapshot});

    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "a.txt already holds " + snapshot + "; nothing changed\n");
    EXPECT_EQ(readFile("a.txt"), "original");
    const Names kept = taken("a.txt");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile("_a.txt/" + kept[0]), "edited");
}

// Every argument that is not a snapshot is refused in one line and changes
// nothing; the run goes on with the next argument, and several snapshots
// are restored in order.
TEST_F(Restore, ArgumentsThatNameNoSnapshotAreRefused) {
    writeFile("a.txt", "a now");
    writeFile("b.txt", "b now");
    const std::string aSnapshot = plant("a.txt", older, "a before");
    const std::string bSnapshot = plant("b.txt", older, "b before");
    writeFile("_a.txt/" + older + "_b.txt", "a snapshot of b in a's folder");
    writeFile("_a.txt/00.13.01.00.00.00_a.txt", "a month that does not exist");
    fs::create_directory("_a.txt/" + newer + "_a.txt");
    fs::create_directory("notes");
    writeFile("notes/" + older + "_a.txt", "not in a snapshot folder");
    const std::string notSnapshot = "not a snapshot (a file YY.MM.DD.hh.mm.ss_NAME in a folder _NAME)";
    const struct {
        const char* title;
        std::string argument;
        std::string reason;
    } cases[] = {
        {"a folder whose name does not start with _", "notes/" + older + "_a.txt", notSnapshot},
        {"an invalid stamp", "_a.txt/00.13.01.00.00.00_a.txt", notSnapshot},
        {"a folder named as a snapshot", "_a.txt/" + newer + "_a.txt", "is a folder, not a file"},
        {"the snapshot folder itself", "_a.txt", notSnapshot},
        {"a missing path", "_a.txt/00.01.03.00.00.00_a.txt", test::failureText(test::Failure::noSuchFile)},
        {"another file's name", "_a.txt/" + older + "_b.txt", notSnapshot},
        {"a plain file", "a.txt", notSnapshot},
    };
    const auto tree = [] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator("."))
            files[entry.path().generic_string()] =
                entry.is_regular_file() ? readFile(entry.path()) : "(folder)";
        return files;
    };
    const auto before = tree();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto run = runFsnap({"--restore", c.argument});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "fsnap: cannot restore '" + shownPath(c.argument) + "': " + c.reason + "\n");
        EXPECT_EQ(tree(), before);
    }

    std::vector<std::string> args = {"--restore", aSnapshot};
    std::string errors;
    for (const auto& c : cases) {
        args.push_back(c.argument);
        errors += "fsnap: cannot restore '" + shownPath(c.argument) + "': " + c.reason + "\n";
    }
    args.push_back(bSnapshot);
    const auto run = runFsnap(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, errors);
    const Names aKept = taken("a.txt");
    const Names bKept = taken("b.txt");
    ASSERT_EQ(aKept.size(), 1u);
    ASSERT_EQ(bKept.size(), 1u);
    EXPECT_EQ(run.out, shownPath("restored a.txt from " + aSnapshot + "; what it held is kept in _a.txt/" +
                                 aKept[0] + "\nrestored b.txt from " + bSnapshot +
                                 "; what it held is kept in _b.txt/" + bKept[0] + "\n"));
    EXPECT_EQ(readFile("a.txt"), "a before");
    EXPECT_EQ(readFile("b.txt"), "b before");
}

}  // namespace
}  // namespace fsnap
