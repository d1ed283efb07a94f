// SPDX-License-Identifier: MIT
// Nothing outside the folder a user names is read, written or removed, at
// any depth: a snapshot folder that is a link is refused by every action; a
// folder or a file swapped for a link between the walk and the copy (held
// there by strace) leads nowhere outside the tree; and a tree deeper than a
// whole path may be long is taken, listed and pruned.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "pending_file_posix.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"
#include "traced_run_posix.hpp"
#include "tree.hpp"
#include "watch_steps.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::holdAt;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::TracedOptions;
using test::TracedRun;
using test::treeOf;
using test::writeFile;
using Names = std::vector<std::string>;

const std::string oldSnapshot = test::pastStamp + "_a.txt";

// t/a.txt beside t/_a.txt, a link to a folder outside t that holds what
// looks like a history of a.txt.
class PlantedLink : public test::InFreshFolder {
protected:
    void SetUp() override {
        test::InFreshFolder::SetUp();
        fs::create_directories("out/snapdir");
        writeFile("out/snapdir/" + oldSnapshot, "hello");
        writeFile("out/snapdir/01.01.01.00.00.00_a.txt", "older");
        fs::create_directory("t");
        writeFile("t/a.txt", "hello");
        fs::create_directory_symlink("../out/snapdir", "t/_a.txt");
    }
};

// Every action refuses the snapshot folder in one line naming it, and
// nothing is made, read or removed through it.
TEST_F(PlantedLink, EveryActionRefusesTheSnapshotFolder) {
    const std::string refused = "': its snapshot folder 't/_a.txt' is a link\n";
    const struct {
        Names args;
        std::string line;
        int exitCode = 1;
    } cases[] = {
        {{"t/a.txt"}, "fsnap: cannot snapshot 't/a.txt" + refused},
        {{"--recursive", "t"}, "fsnap: cannot snapshot 't/a.txt" + refused},
        {{"--changed", "--recursive", "t"}, "fsnap: cannot snapshot 't/a.txt" + refused},
        {{"--changed", "t/a.txt"}, "fsnap: cannot snapshot 't/a.txt" + refused},
        {{"--keep", "1", "t/a.txt"}, "fsnap: cannot snapshot 't/a.txt" + refused},
        {{"--prune", "1", "--recursive", "t"}, "fsnap: cannot prune 't/a.txt" + refused},
        {{"--prune", "1", "t/a.txt"}, "fsnap: cannot prune 't/a.txt" + refused},
        {{"--list", "--recursive", "t"}, "fsnap: cannot list 't/a.txt" + refused},
        {{"--list", "t/a.txt"}, "fsnap: cannot list 't/a.txt" + refused},
        {{"--diff", "t/a.txt"}, "fsnap: cannot compare 't/a.txt" + refused, 2},
        {{"--diff", "-r", "t"}, "fsnap: cannot compare 't/a.txt" + refused, 2},
        {{"--list", "--at", "2026-12-18", "-r", "t"}, "fsnap: cannot list 't/a.txt" + refused},
        // The folder-wide actions of a moment and --status name the reason
        // alone.
        {{"--status", "-r", "t"}, "fsnap: cannot check 't/a.txt': its snapshot folder is a link\n", 2},
        {{"--diff", "--at", "2026-12-18", "-r", "t"},
         "fsnap: cannot compare 't/a.txt': its snapshot folder is a link\n",
         2},
        {{"--restore", "--at", "2026-12-18", "-r", "t"},
         "fsnap: cannot restore 't/a.txt': its snapshot folder is a link\n"},
        {{"--restore", "--at", "2026-12-18", "--dry-run", "-r", "t"},
         "fsnap: cannot restore 't/a.txt': its snapshot folder is a link\n"},
    };
    const auto before = treeOf();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const auto result = runFsnap(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.line);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(treeOf(), before);
    }
}

// --watch over the tree: the file is refused at the start and at each save,
// while the rest of the tree is watched as ever.
TEST_F(PlantedLink, WatchRefusesTheSnapshotFolder) {
    const auto before = treeOf("out");
    const auto run = test::startWatch({"t"}, "0.2", {"--recursive"});
    const std::string refused = "fsnap: cannot snapshot 't/a.txt': its snapshot folder 't/_a.txt' is a link";
    EXPECT_EQ(run->errLine(), refused);
    writeFile("t/b.txt", "b");
    test::expectSnapshotLine(*run, "t/b.txt", "b");
    writeFile("t/a.txt", "saved");
    EXPECT_EQ(run->errLine(), refused);
    run->kill();
    EXPECT_EQ(treeOf("out"), before);
}

// A restore through the link is refused too: the file keeps its bytes.
TEST_F(PlantedLink, RestoreThroughItIsRefused) {
    writeFile("t/a.txt", "now");
    const auto before = treeOf();
    const auto result = runFsnap({"--restore", "t/_a.txt/" + oldSnapshot});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("is a link"), std::string::npos) << result.err;
    EXPECT_EQ(treeOf(), before);
}

// Anything else but a folder in the snapshot folder's place is refused the
// same way, and stays as it is.
TEST_F(PlantedLink, FileAsSnapshotFolderIsRefused) {
    fs::remove("t/_a.txt");
    writeFile("t/_a.txt", "a file");
    const auto before = treeOf();
    for (const Names& args : {Names{"t/a.txt"}, Names{"--changed", "t/a.txt"}}) {
        const auto result = runFsnap(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  "fsnap: cannot snapshot 't/a.txt': its snapshot folder 't/_a.txt' is not a folder\n");
        EXPECT_EQ(treeOf(), before);
    }
}

// A FILE named on the command line that is a link is followed, as always;
// only its snapshot folder never is.
TEST_F(PlantedLink, NamedFileThatIsALinkIsStillFollowed) {
    fs::remove("t/_a.txt");
    fs::create_symlink("a.txt", "t/b.txt");
    const auto result = runFsnap({"t/b.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    test::expectOneSnapshotIn("t/_b.txt", "b.txt", "hello");
}

using SwappedForALink = test::InFreshFolder;

// t/a/x.txt and t/z/x.txt; out/x.txt beside out/_x.txt, a history outside.
void plantTwoFolders() {
    fs::create_directories("t/a");
    fs::create_directories("t/z");
    fs::create_directories("out/_x.txt");
    writeFile("t/a/x.txt", "a's");
    writeFile("t/z/x.txt", "z's");
    writeFile("out/x.txt", "outside");
}

// t/z is moved away and a link to out takes its name: what fsnap opened
// before stays what it acts in.
void swapFolder() {
    fs::rename("t/z", "t/z.old");
    fs::create_directory_symlink("../out", "t/z");
}

// The walk has opened t/z by the time the first snapshot (of t/a/x.txt) is
// named; then t/z becomes a link to out. The snapshot of t/z/x.txt goes
// into the folder that was walked, never into out.
TEST_F(SwappedForALink, FolderSwappedBeforeTheCopy) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    plantTwoFolders();
    TracedOptions options;
    options.strace = {"-e", "trace=linkat"};
    const auto hold = holdAt("linkat", 1);
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());
    TracedRun run({"--recursive", "t"}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    swapFolder();
    run.resume();
    const auto result = run.finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(listFolder("out/_x.txt"), Names{});
    test::expectOneSnapshotIn("t/a/_x.txt", "x.txt", "a's");
    test::expectOneSnapshotIn("t/z.old/_x.txt", "x.txt", "z's");
}

// The same swap while --prune removes the first history's snapshots: the
// other history outside keeps all of its, the walked one is pruned.
TEST_F(SwappedForALink, FolderSwappedBeforeThePrune) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    plantTwoFolders();
    const Names stamps = {"00.01.01.00.00.00", "01.01.01.00.00.00", "02.01.01.00.00.00"};
    for (const auto& folder : {"t/a/_x.txt", "t/z/_x.txt"}) {
        fs::create_directory(folder);
        for (const auto& stamp : stamps) writeFile(std::string(folder) + "/" + stamp + "_x.txt", stamp);
    }
    for (const auto& stamp : stamps) writeFile("out/_x.txt/" + stamp + "_x.txt", stamp);
    TracedOptions options;
    options.strace = {"-e", "trace=unlinkat"};
    const auto hold = holdAt("unlinkat", 1);
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());
    TracedRun run({"--prune", "1", "--recursive", "t"}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    swapFolder();
    run.resume();
    const auto result = run.finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(listFolder("out/_x.txt").size(), 3u);
    EXPECT_EQ(listFolder("t/a/_x.txt"), Names{"02.01.01.00.00.00_x.txt"});
    EXPECT_EQ(listFolder("t/z.old/_x.txt"), Names{"02.01.01.00.00.00_x.txt"});
}

// The same swap while --restore --at puts a folder back: t/z is restored
// in the folder that was walked, and the file outside, beside a history of
// its own, keeps its bytes.
TEST_F(SwappedForALink, FolderSwappedBeforeTheRestore) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    plantTwoFolders();
    Names outside;
    for (const std::string folder : {"t/a", "t/z", "out"}) {
        const std::string snapshot =
            test::plantSnapshot(folder + "/x.txt", "2020-06-10 10:00:00", folder + " then");
        if (folder == "out") outside = {fs::path(snapshot).filename().string()};
    }
    // The restore of t/a/x.txt keeps what it holds first, a snapshot named
    // by linkat: held there, t/z is swapped.
    TracedOptions options;
    options.strace = {"-e", "trace=linkat"};
    const auto hold = holdAt("linkat", 1);
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());
    TracedRun run({"--restore", "--at", "2020-06-11", "-r", "t"}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    swapFolder();
    run.resume();
    const auto result = run.finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile("out/x.txt"), "outside");
    EXPECT_EQ(listFolder("out/_x.txt"), outside);
    EXPECT_EQ(readFile("t/a/x.txt"), "t/a then");
    EXPECT_EQ(readFile("t/z.old/x.txt"), "t/z then");
    EXPECT_EQ(listFolder("t/z.old/_x.txt").size(), 2u);
}

// --watch --recursive: a folder that comes into the tree is walked and
// then watched; held just after its watch is added, it is swapped for a
// link to a folder outside. The folder walked (by then t/new.old) is the one
// whose file is snapshotted; nothing outside is watched, read or written.
TEST_F(SwappedForALink, NewFolderSwappedWhileItsWatchIsAdded) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories("t");
    fs::create_directories("out");
    writeFile("out/secret.txt", "secret");
    fs::create_directories("new.tmp");
    writeFile("new.tmp/f.txt", "new");
    const auto before = treeOf("out");
    TracedOptions options;
    options.strace = {"-e", "trace=inotify_add_watch,poll"};
    // The first watch is the tree's top; the second the folder moved in.
    const auto hold = holdAt("inotify_add_watch", 2);
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());
    TracedRun run({"--watch", "--settle", "0.1", "-r", "t"}, options);
    ASSERT_TRUE(test::comesTrue([&] { return run.pid() > 0 && test::waitsInPoll(run.pid()); })) << run.log();
    fs::rename("new.tmp", "t/new");
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    fs::rename("t/new", "t/new.old");
    fs::create_directory_symlink("../out", "t/new");
    run.resume();
    ASSERT_TRUE(test::comesTrue([] { return fs::exists("t/new.old/_f.txt"); })) << run.log();
    ASSERT_TRUE(test::comesTrue([&] { return test::waitsInPoll(run.pid()); }));
    run.signal(SIGINT);
    const auto result = run.finish();
    EXPECT_EQ(treeOf("out"), before);
    EXPECT_EQ(result.out.find("out"), std::string::npos) << result.out;
    test::expectOneSnapshotIn("t/new.old/_f.txt", "f.txt", "new");
}

// A file found by the walk becomes a link to a file outside before it is
// copied: it is passed by, as the walk passes links by, and its bytes are
// nowhere in the tree.
TEST_F(SwappedForALink, FileSwappedBeforeTheCopy) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories("t/a");
    fs::create_directories("out");
    writeFile("t/a/x.txt", "a's");
    writeFile("t/b.txt", "b's");
    writeFile("out/secret.txt", "secret");
    // Held where the first file's snapshot folder is made: t/b.txt is not
    // opened yet.
    TracedOptions options;
    options.strace = {"-e", "trace=mkdirat"};
    const auto hold = holdAt("mkdirat", 1);
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());
    TracedRun run({"--recursive", "t"}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    fs::remove("t/b.txt");
    fs::create_symlink("../out/secret.txt", "t/b.txt");
    run.resume();
    const auto result = run.finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    test::expectOneSnapshotIn("t/a/_x.txt", "x.txt", "a's");
    EXPECT_FALSE(fs::exists(fs::symlink_status("t/_b.txt")));
}

using WalkRules = test::InFreshFolder;

// The history of a deleted file, moved into a watched tree, is a snapshot
// folder by what it holds alone (no file beside it): neither it nor the
// snapshots in it are watched or snapshotted.
TEST_F(WalkRules, HistoryMovedIntoAWatchedTreeIsPassedBy) {
    fs::create_directories("t");
    fs::create_directories("elsewhere/_gone.txt");
    writeFile("elsewhere/_gone.txt/" + test::pastStamp + "_gone.txt", "gone");
    writeFile("t/a.txt", "a");
    const auto run = test::startWatch({"t"}, "0.2", {"--recursive"});
    test::expectSnapshotLine(*run, "t/a.txt", "a");
    fs::rename("elsewhere/_gone.txt", "t/_gone.txt");
    writeFile("t/_gone.txt/" + test::pastStamp + "_gone.txt", "written in it");
    writeFile("t/b.txt", "b");
    test::expectSnapshotLine(*run, "t/b.txt", "b");
    const auto rest = run->kill();
    EXPECT_EQ(rest.out, "");
    EXPECT_EQ(rest.err, "");
    EXPECT_EQ(listFolder("t/_gone.txt"), Names{test::pastStamp + "_gone.txt"});
}

using PendingCleanUp = test::InFreshFolder;

// A run held between making its named pending file and locking it: another
// run into the same folder finds that file unlocked, but young, and leaves
// it; the first run then names it as its snapshot.
TEST_F(PendingCleanUp, YoungUnlockedPendingFileIsLeft) {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    writeFile("f.txt", "first");
    fs::create_directory("_f.txt");
    // A named pending file, as on a file system without unnamed ones, whose
    // lock fails (fsnap goes on without it): the moment between its making
    // and its lock, drawn out until fsnap is held at its copy.
    TracedOptions options = test::optionsFor(test::Pending::named, {"f.txt"}, "_f.txt");
    for (auto& option : options.strace)
        if (option.starts_with("trace=")) option += ",flock";
    options.strace.insert(options.strace.end(), {"-e", "inject=flock:error=ENOLCK"});
    const auto hold = holdAt("copy_file_range", 1);
    options.strace.insert(options.strace.end(), hold.begin(), hold.end());
    TracedRun first({"f.txt"}, options);
    ASSERT_TRUE(first.waitUntilHeld()) << first.log();
    ASSERT_EQ(test::countLines(first.log(), "flock("), 1) << first.log();
    const auto pending = test::hiddenFiles();
    ASSERT_EQ(pending.size(), 1u);

    const auto second = runFsnap({"f.txt"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(test::hiddenFiles(), pending);
    first.resume();
    const auto result = first.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test::hiddenFiles(), Names{});
}

// A tree 300 folders deep of 20-character names: its files lie below a path
// far longer than the system's longest (PATH_MAX), which no call takes.
class DeepTree : public test::InFreshFolder {
protected:
    static constexpr int depth = 300;
    const std::string part = "folder-of-twenty-ch_";

    void SetUp() override {
        test::InFreshFolder::SetUp();
        top_ = fs::current_path();
        fs::create_directory("t");
        inDeepest([&] { writeFile("f.txt", "deep"); });
    }

    // Takes the tree away by its handles, which no path-based removal can.
    void TearDown() override {
        fs::current_path(top_);
        EXPECT_EQ(std::system("rm -rf t"), 0);
        test::InFreshFolder::TearDown();
    }

    // Runs act in the deepest folder (made if missing), then comes back.
    template <typename Act>
    void inDeepest(Act act) {
        ASSERT_EQ(::chdir("t"), 0);
        for (int i = 0; i < depth; ++i) {
            ::mkdir(part.c_str(), 0777);
            ASSERT_EQ(::chdir(part.c_str()), 0) << std::strerror(errno);
        }
        act();
        fs::current_path(top_);
    }

    [[nodiscard]] std::string deepPath() const {
        std::string path = "t";
        for (int i = 0; i < depth; ++i) path += "/" + part;
        return path;
    }

    fs::path top_;
};

TEST_F(DeepTree, IsTakenListedAndPruned) {
    ASSERT_GT(deepPath().size(), 4096u);
    auto result = runFsnap({"--recursive", "t"});
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 300);
    EXPECT_EQ(result.err, "");
    Names snapshots;
    inDeepest([&] { snapshots = listFolder("_f.txt"); });
    ASSERT_EQ(snapshots.size(), 1u);
    inDeepest([&] { test::plantFile("_f.txt/" + test::pastStamp + "_f.txt", "older", 1000000000); });

    result = runFsnap({"--list", "--recursive", "t"});
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 300);
    EXPECT_EQ(result.out.find(deepPath() + "/f.txt:\n"), 0u) << result.out.substr(0, 300);
    EXPECT_NE(result.out.find(deepPath() + "/_f.txt/" + snapshots.front() + "  (same as now)\n"),
              std::string::npos);

    result = runFsnap({"--prune", "1", "--recursive", "t"});
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 300);
    EXPECT_EQ(result.out, "removed " + deepPath() + "/_f.txt/" + test::pastStamp + "_f.txt\n");
    inDeepest([&] { EXPECT_EQ(listFolder("_f.txt"), snapshots); });
}

// A tree of more folders than the usual soft limit of open files lets a
// process hold (here 64, for 200 folders): each folder's handle stays open
// while its files are taken, so fsnap raises the limit as far as the
// system allows, and every file is taken, listed and pruned.
TEST_F(WalkRules, TreeOfMoreFoldersThanTheSoftLimitOfOpenFiles) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < 1024)
        GTEST_SKIP() << "hard limit of open files too low";
    constexpr int folders = 200;
    for (int i = 0; i < folders; ++i) {
        fs::create_directories("t/d" + std::to_string(i));
        writeFile("t/d" + std::to_string(i) + "/f.txt", std::to_string(i));
    }
    test::RunOptions options;
    options.openFilesLimit = 64;
    for (const auto& args :
         {Names{"-r", "t"}, Names{"--list", "-r", "t"}, Names{"--prune", "1", "-r", "t"}}) {
        SCOPED_TRACE(args.front());
        const auto result = runFsnap(args, options);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
    }
    for (int i = 0; i < folders; ++i)
        EXPECT_EQ(listFolder("t/d" + std::to_string(i) + "/_f.txt").size(), 1u) << i;
}

}  // namespace
}  // namespace fsnap
