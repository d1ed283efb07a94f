// SPDX-License-Identifier: MIT
// fsnap --restore on Linux, driven from outside: the file keeps its
// permissions (and a file made again gets the snapshot's, narrowed by the
// umask), a link stays a link, entries that are no plain files are refused,
// a failed snapshot of what the file holds stops the restore, a snapshot of
// the same second is not replaced, and an interrupt or a kill in the middle
// of the copy leaves the file whole and no pending file. strace holds fsnap
// at a chosen system call; libfaketime sets the clock.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "pending_file_posix.hpp"
#include "permissions_posix.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "traced_run_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::bigSize;
using test::countLines;
using test::hiddenFiles;
using test::listFolder;
using test::modeOf;
using test::octal;
using test::patternBytes;
using test::Pending;
using test::readFile;
using test::runFsnap;
using test::RunOptions;
using test::TracedOptions;
using test::TracedRun;
using test::writeFile;
using Names = std::vector<std::string>;

// A stamp long past, so that a snapshot fsnap takes now is the newest.
const std::string older = "00.01.01.00.00.00";

class RestoreOnLinux : public testing::Test {
protected:
    // Puts a snapshot of name with the given stamp and bytes into its
    // folder; returns its path as --list prints it.
    static std::string plant(const std::string& name, const std::string& stamp, const std::string& bytes) {
        fs::create_directories("_" + name);
        const std::string path = "_" + name + "/" + stamp + "_" + name;
        writeFile(path, bytes);
        return path;
    }

    // Every entry under the working folder with its bytes (or what it is).
    static std::map<std::string, std::string> tree() {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            const auto path = entry.path().generic_string();
            if (entry.is_symlink())
                entries[path] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                entries[path] = readFile(entry.path()) + " " + octal(modeOf(path));
            else
                entries[path] = "(" + octal(modeOf(path)) + ")";
        }
        return entries;
    }

    test::ScopedTempDir dir_;
};

// The file keeps its permission bits, whatever the umask, even where they
// are wider than the umask would give a new file.
TEST_F(RestoreOnLinux, FileKeepsItsPermissions) {
    for (const int umask : {022, 077}) {
        for (const unsigned mode : {0600u, 0640u, 0664u, 0755u, 0444u}) {
            SCOPED_TRACE("file " + octal(mode) + ", umask " + octal(static_cast<unsigned>(umask)));
            fs::remove_all("_a.txt");
            writeFile("a.txt", "now");
            ASSERT_EQ(::chmod("a.txt", mode), 0);
            const std::string snapshot = plant("a.txt", older, "before");
            ASSERT_EQ(::chmod(snapshot.c_str(), 0644), 0);
            RunOptions options;
            options.umask = umask;

            const auto run = runFsnap({"--restore", snapshot}, options);

            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(readFile("a.txt"), "before");
            EXPECT_EQ(octal(modeOf("a.txt")), octal(mode));
            fs::permissions("a.txt", fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

// Root restores a file that belongs to someone else: it stays theirs.
TEST_F(RestoreOnLinux, FileKeepsItsOwnerAndGroupWhereAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    writeFile("a.txt", "now");
    ASSERT_EQ(::chown("a.txt", 4321, 4322), 0) << std::strerror(errno);
    const std::string snapshot = plant("a.txt", older, "before");

    const auto run = runFsnap({"--restore", snapshot});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat("a.txt", &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    EXPECT_EQ(readFile("a.txt"), "before");
}

// A file made again gets the snapshot's read and write bits, narrowed by
// the umask, as a snapshot gets its source's.
TEST_F(RestoreOnLinux, DeletedFileGetsTheSnapshotsPermissionsNarrowedByTheUmask) {
    for (const int umask : {022, 077}) {
        for (const unsigned mode : {0600u, 0640u, 0644u, 0444u}) {
            const unsigned expected = mode & 0666u & ~static_cast<unsigned>(umask);
            SCOPED_TRACE("snapshot " + octal(mode) + ", umask " + octal(static_cast<unsigned>(umask)));
            fs::remove("a.txt");
            fs::remove_all("_a.txt");
            const std::string snapshot = plant("a.txt", older, "before");
            ASSERT_EQ(::chmod(snapshot.c_str(), mode), 0);
            RunOptions options;
            options.umask = umask;

            const auto run = runFsnap({"--restore", snapshot}, options);

            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, "restored a.txt from " + snapshot + "; it did not exist\n");
            EXPECT_EQ(readFile("a.txt"), "before");
            EXPECT_EQ(octal(modeOf("a.txt")), octal(expected));
        }
    }
}

// A file that is a symbolic link stays one: the file it leads to, in its
// own folder, takes the snapshot's bytes and keeps its permissions; what it
// held is kept beside the link, as "fsnap notes.md" keeps it.
TEST_F(RestoreOnLinux, LinkStaysALinkAndItsFileIsReplaced) {
    fs::create_directory("real");
    writeFile("real/notes.txt", "what the file holds now");
    ASSERT_EQ(::chmod("real/notes.txt", 0600), 0);
    fs::create_symlink("real/notes.txt", "notes.md");
    const std::string snapshot = plant("notes.md", older, "an older version");

    const auto run = runFsnap({"--restore", snapshot});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink("notes.md"));
    EXPECT_EQ(fs::read_symlink("notes.md"), fs::path("real/notes.txt"));
    EXPECT_EQ(readFile("real/notes.txt"), "an older version");
    EXPECT_EQ(octal(modeOf("real/notes.txt")), "0600");
    EXPECT_EQ(listFolder("real"), Names{"notes.txt"});
    const Names files = listFolder("_notes.md");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], older + "_notes.md");
    EXPECT_EQ(readFile("_notes.md/" + files[1]), "what the file holds now");
    EXPECT_EQ(run.out, "restored notes.md from " + snapshot + "; what it held is kept in _notes.md/" +
                           files[1] + "\n");
}

// Entries that are no plain files, where the snapshot or the file should
// be, are refused without being read or waited on, and nothing changes.
TEST_F(RestoreOnLinux, EntriesThatAreNoPlainFilesAreRefused) {
    const std::string fifoReason = "is a FIFO (named pipe), not a file";
    const struct {
        const char* title;
        std::string argument;
        std::function<void()> make;
        std::string errorLine;
    } cases[] = {
        {"a link named as a snapshot", "_a.txt/00.01.02.00.00.00_a.txt",
         [] { fs::create_symlink(older + "_a.txt", "_a.txt/00.01.02.00.00.00_a.txt"); },
         "fsnap: cannot restore '_a.txt/00.01.02.00.00.00_a.txt': not a snapshot (a file "
         "YY.MM.DD.hh.mm.ss_NAME in a folder _NAME)\n"},
        {"a FIFO named as a snapshot", "_a.txt/00.01.02.00.00.00_a.txt",
         [] { ASSERT_EQ(::mkfifo("_a.txt/00.01.02.00.00.00_a.txt", 0644), 0); },
         "fsnap: cannot restore '_a.txt/00.01.02.00.00.00_a.txt': " + fifoReason + "\n"},
        {"a folder in the file's place", "_a.txt/" + older + "_a.txt",
         [] {
             fs::remove("a.txt");
             fs::create_directory("a.txt");
         },
         "fsnap: cannot restore '_a.txt/" + older + "_a.txt' onto 'a.txt': is a folder, not a file\n"},
        {"a FIFO in the file's place", "_a.txt/" + older + "_a.txt",
         [] {
             fs::remove("a.txt");
             ASSERT_EQ(::mkfifo("a.txt", 0644), 0);
         },
         "fsnap: cannot restore '_a.txt/" + older + "_a.txt' onto 'a.txt': " + fifoReason + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all("a.txt");
        fs::remove_all("_a.txt");
        writeFile("a.txt", "now");
        plant("a.txt", older, "before");
        c.make();
        const auto before = tree();

        const auto run = runFsnap({"--restore", c.argument});

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.errorLine);
        EXPECT_EQ(tree(), before);
    }
}

// What the file holds cannot be kept, or the file cannot be read: the
// restore stops, and nothing changes.
TEST_F(RestoreOnLinux, FailedSnapshotOfTheFileStopsTheRestore) {
    if (const std::string why = test::permissionsUntestable(); !why.empty()) GTEST_SKIP() << why;
    const std::string denied = std::generic_category().message(EACCES);
    const std::string snapshot = "_a.txt/" + older + "_a.txt";
    const struct {
        const char* title;
        std::function<void()> make;
        std::string errorLine;
    } cases[] = {
        {"a snapshot folder that cannot be written",
         [] { fs::permissions("_a.txt", fs::perms::owner_read | fs::perms::owner_exec); },
         "fsnap: cannot restore '" + snapshot +
             "': cannot write snapshot of 'a.txt' into '_a.txt': " + denied + "\n"},
        {"a file that cannot be read", [] { fs::permissions("a.txt", fs::perms::owner_write); },
         "fsnap: cannot restore '" + snapshot + "': cannot read 'a.txt': " + denied + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all("_a.txt");
        fs::remove("a.txt");
        writeFile("a.txt", "now, kept nowhere");
        plant("a.txt", older, "before");
        // The tree is compared with the permissions put back, so that the
        // test reads every file even where it runs as an ordinary user.
        const unsigned folderMode = modeOf("_a.txt");
        const unsigned fileMode = modeOf("a.txt");
        const auto before = tree();
        c.make();

        const auto run = test::runHeldToPermissions({"--restore", snapshot});

        ASSERT_EQ(::chmod("_a.txt", folderMode), 0);
        ASSERT_EQ(::chmod("a.txt", fileMode), 0);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.errorLine);
        EXPECT_EQ(tree(), before);
    }
}

// A restore right after the snapshot it restores, within the same second:
// the snapshot that keeps what the file held takes the next second's name,
// rather than replacing the very snapshot being restored.
TEST_F(RestoreOnLinux, SnapshotOfTheSameSecondIsNotReplaced) {
    auto clock = test::frozenClock(1835445600, "UTC");
    if (!clock) GTEST_SKIP() << "cannot set fsnap's clock here (needs libfaketime: Debian package faketime)";
    // Each run starts at that moment, and the clock goes on from there.
    (*clock)["FAKETIME"] = "@1835445600";
    RunOptions options;
    options.environment = *clock;
    writeFile("a.txt", "version 1");
    ASSERT_EQ(runFsnap({"a.txt"}, options).exitCode, 0);
    writeFile("a.txt", "version 2");

    const auto run = runFsnap({"--restore", "_a.txt/71.03.01.14.00.00_a.txt"}, options);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "restored a.txt from _a.txt/71.03.01.14.00.00_a.txt; what it held is kept in "
              "_a.txt/71.03.01.14.00.01_a.txt\n");
    EXPECT_EQ(readFile("a.txt"), "version 1");
    EXPECT_EQ(readFile("_a.txt/71.03.01.14.00.00_a.txt"), "version 1");
    EXPECT_EQ(readFile("_a.txt/71.03.01.14.00.01_a.txt"), "version 2");
}

class RestoreInterrupted : public RestoreOnLinux {
protected:
    void SetUp() override {
        if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    }

    // The file holds a few bytes that no snapshot keeps; the snapshot to
    // restore is large. The restore first keeps the file's bytes in a new
    // snapshot (one in-kernel copy call), then copies the snapshot (three).
    static void prepare() {
        fs::remove_all("_big.bin");
        writeFile("big.bin", current);
        plant("big.bin", older, patternBytes(bigSize));
    }

    // strace's options for a restore whose pending file is made as pending
    // says. A named one is forced as a file system that refuses O_TMPFILE
    // would: strace fails the restore's open of an unnamed file (the last
    // one of the run) with EOPNOTSUPP. Which open that is comes from a
    // first run of the same restore, after which the files are put back.
    static TracedOptions optionsFor(Pending pending) {
        TracedOptions options;
        options.strace = {"-e", "trace=openat,copy_file_range,rename,linkat"};
        if (pending == Pending::unnamed) return options;
        TracedOptions probeOptions;
        probeOptions.strace = {"-e", "trace=openat"};
        TracedRun probe(arguments, probeOptions);
        const auto result = probe.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string log = probe.log();
        const std::size_t at = log.rfind("O_TMPFILE");
        EXPECT_NE(at, std::string::npos) << "fsnap made no unnamed file here:\n" << log;
        const int index = countLines(log.substr(0, at), "openat(");
        prepare();
        options.strace.insert(options.strace.end(),
                              {"-e", "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(index)});
        return options;
    }

    inline static const std::string current = "the file as it is now";
    inline static const std::vector<std::string> arguments = {"--restore", "_big.bin/" + older + "_big.bin"};
};

// Ctrl+C, SIGTERM or a kill in the middle of the copy: the file holds its
// old bytes, whole; no pending file is left beside it (a kill, which
// nothing can catch, leaves none only where the pending file has no name);
// the snapshot that keeps what the file held is complete.
TEST_F(RestoreInterrupted, FileStaysWholeAndNoPendingFileIsLeft) {
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGKILL, "SIGKILL"}};
    for (const Pending pending : test::pendingKinds()) {
        for (const auto& sig : signals) {
            if (sig.number == SIGKILL && pending == Pending::named) continue;
            SCOPED_TRACE(std::string(test::describe(pending)) + ", " + sig.name);
            prepare();
            auto options = optionsFor(pending);
            // The first call copies the file into its new snapshot; the
            // third is the second of the snapshot's copy onto the file.
            const auto hold = test::holdAt("copy_file_range", 3);
            options.strace.insert(options.strace.end(), hold.begin(), hold.end());

            TracedRun run(arguments, options);
            ASSERT_TRUE(run.waitUntilHeld()) << run.log();
            EXPECT_EQ(hiddenFiles().size(), pending == Pending::named ? 1u : 0u);
            run.signal(sig.number);
            run.resume();
            const auto result = run.finish();

            EXPECT_EQ(result.signal, sig.number) << result.err;
            EXPECT_EQ(readFile("big.bin"), current);
            EXPECT_EQ(hiddenFiles(), Names{});
            EXPECT_EQ(countLines(run.log(), "rename("), 0) << run.log();
            const Names files = listFolder("_big.bin");
            ASSERT_EQ(files.size(), 2u);
            EXPECT_EQ(readFile("_big.bin/" + files[1]), current);
        }
    }
}

// A program writes to the file after the restore has kept what it held
// and before the snapshot's bytes take its place: strace holds the restore
// once its pending file is synced, just before its last look at the file
// and the rename, and the test writes there. What was written is kept in a
// snapshot of its own before the file is replaced; nothing is lost.
TEST_F(RestoreInterrupted, AWriteJustBeforeTheRenameIsKept) {
    const std::string restored = plant("f.txt", "69.01.01.00.00.00", "old");
    plant("f.txt", "69.06.01.00.00.00", "current");
    writeFile("f.txt", "current");
    // The newest snapshot holds the file's bytes: the restore's first sync
    // is that of its pending file.
    TracedOptions options;
    options.strace = test::holdAt("fsync");
    TracedRun run({"--restore", restored}, options);
    ASSERT_TRUE(run.waitUntilHeld()) << run.log();
    EXPECT_EQ(readFile("f.txt"), "current");
    writeFile("f.txt", "written meanwhile");
    run.resume();
    const auto result = run.finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile("f.txt"), "old");
    const Names snapshots = listFolder("_f.txt");
    ASSERT_EQ(snapshots.size(), 3u);
    const std::string kept = "_f.txt/" + snapshots.back();
    EXPECT_EQ(readFile(kept), "written meanwhile");
    EXPECT_EQ(result.out, "restored f.txt from " + restored + "; what it held is kept in " + kept + "\n");
    EXPECT_EQ(hiddenFiles(), Names{});
}

}  // namespace
}  // namespace fsnap
