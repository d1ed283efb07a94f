// SPDX-License-Identifier: MIT
// The change notifications on Linux (inotify) against the real kernel: which
// ways of saving a file it reports, which changes it leaves out, a folder
// that goes away, the folders it refuses, and a full queue. The kernel
// queues an event before the system call that caused it returns, so what is
// not there after a wait of no time at all was not reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/notifications.hpp"
#include "watched_folder.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Seen;
using test::succeeded;
using test::writeFile;

// Everything the watcher has to say by now.
Seen drain(platform::FolderWatcher& watcher, const std::string& folder) {
    Seen seen;
    for (;;) {
        platform::Changes changes;
        EXPECT_TRUE(succeeded(watcher.wait(0ms, changes)));
        if (changes.folders.empty() && !changes.overflow) return seen;
        seen.add(changes, folder);
    }
}

// Writes bytes into path through a plain descriptor, as a program saves.
void writeWith(const char* path, int flags, const std::string& bytes) {
    const int fd = ::open(path, flags | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_NE(fd, -1) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
}

class FolderWatcherLinux : public test::WatchedFolder {};

// Every way a program completes a save of dir/a.txt is reported as a.txt.
TEST_F(FolderWatcherLinux, ReportsEveryKindOfSave) {
    const std::vector<test::Change> saves = {
        {"write in place (cp over it, a shell's >)", true, [] { writeWith("dir/a.txt", O_TRUNC, "new"); }},
        {"append (>>)", true, [] { writeWith("dir/a.txt", O_APPEND, "more"); }},
        {"rename over (sed -i, an editor's safe save)", true,
         [] {
             writeWith("dir/.a.txt.tmp", O_CREAT | O_EXCL, "new");
             ASSERT_EQ(::rename("dir/.a.txt.tmp", "dir/a.txt"), 0);
         }},
        {"delete and create", true,
         [] {
             ASSERT_EQ(::unlink("dir/a.txt"), 0);
             writeWith("dir/a.txt", O_CREAT | O_EXCL, "new");
         }},
        {"a new file after the watch began", false, [] { writeWith("dir/a.txt", O_CREAT | O_EXCL, "new"); }},
        {"moved in from another folder", false,
         [] {
             writeFile("elsewhere.txt", "new");
             ASSERT_EQ(::rename("elsewhere.txt", "dir/a.txt"), 0);
         }},
        {"hard link onto the name", false,
         [] {
             writeFile("elsewhere.txt", "new");
             ASSERT_EQ(::link("elsewhere.txt", "dir/a.txt"), 0);
         }},
        {"symbolic link at the name", false, [] { ASSERT_EQ(::symlink("../elsewhere", "dir/a.txt"), 0); }},
    };
    expectChanges(saves, true, [this] { return drain(watcher_, "dir"); });
}

// What changes no byte at the name, or takes the file away, is not a save.
TEST_F(FolderWatcherLinux, LeavesOutWhatIsNotASave) {
    const std::vector<test::Change> changes = {
        {"read", true, [] { EXPECT_EQ(test::readFile("dir/a.txt"), "old"); }},
        {"permissions changed", true, [] { ASSERT_EQ(::chmod("dir/a.txt", 0600), 0); }},
        {"times changed", true, [] { ASSERT_EQ(::utimensat(AT_FDCWD, "dir/a.txt", nullptr, 0), 0); }},
        {"removed", true, [] { ASSERT_EQ(::unlink("dir/a.txt"), 0); }},
        {"renamed away", true, [] { ASSERT_EQ(::rename("dir/a.txt", "dir/b.txt"), 0); }},
    };
    expectChanges(changes, false, [this] { return drain(watcher_, "dir"); });
}

// A write before the close is not a save yet; the close is.
TEST_F(FolderWatcherLinux, AWriteCountsOnlyOnceClosed) {
    writeFile("dir/a.txt", "old");
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    const int fd = ::open("dir/a.txt", O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    EXPECT_FALSE(drain(watcher_, "dir").names.contains("a.txt"));
    ASSERT_EQ(::close(fd), 0);
    EXPECT_TRUE(drain(watcher_, "dir").names.contains("a.txt"));
}

// A program that goes on writing to a file that another program has
// replaced meanwhile changes nothing at the name: its close is left out.
TEST_F(FolderWatcherLinux, CloseOfAReplacedFileIsLeftOut) {
    writeFile("dir/a.txt", "old");
    writeFile("dir/new", "new");
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    const int fd = ::open("dir/a.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(::rename("dir/new", "dir/a.txt"), 0);
    EXPECT_TRUE(drain(watcher_, "dir").names.contains("a.txt"));
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_FALSE(drain(watcher_, "dir").names.contains("a.txt"));
}

// A folder removed or moved away is reported gone and no longer watched;
// once one is back at the path, it can be watched again.
TEST_F(FolderWatcherLinux, FolderThatGoesAwayIsReportedGone) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "removed");
        fs::create_directories("dir");
        ASSERT_TRUE(succeeded(watcher_.add("dir")));
        ASSERT_EQ(watcher_.size(), 1u);
        if (moved) {
            fs::rename("dir", "moved");
        } else {
            fs::remove("dir");
        }
        EXPECT_TRUE(drain(watcher_, "dir").gone);
        EXPECT_EQ(watcher_.size(), 0u);
        if (moved) {
            // Saves in the moved folder are not reported as the old path's.
            writeFile("moved/a.txt", "x");
            EXPECT_TRUE(drain(watcher_, "dir").names.empty());
            fs::remove_all("moved");
        }
    }
    fs::create_directory("dir");
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    writeFile("dir/a.txt", "x");
    EXPECT_TRUE(drain(watcher_, "dir").names.contains("a.txt"));
}

TEST_F(FolderWatcherLinux, RefusesWhatCannotBeWatched) {
    writeFile("file", "x");
    const struct {
        const char* path;
        std::errc error;
    } cases[] = {
        {"missing", std::errc::no_such_file_or_directory},
        {"missing/dir", std::errc::no_such_file_or_directory},
        {"file", std::errc::not_a_directory},
        {"file/dir", std::errc::not_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(watcher_.add(c.path), std::make_error_code(c.error));
    }
    EXPECT_EQ(watcher_.size(), 0u);
}

// A folder that may not be read cannot be watched. Root may read anything,
// so the test then asks as the user nobody, in a child process.
TEST_F(FolderWatcherLinux, RefusesAFolderThatMayNotBeRead) {
    fs::create_directory("private");
    fs::permissions(".", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions("private", fs::perms::owner_all);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const auto ec = watcher_.add("private");
        ::_exit(ec == std::errc::permission_denied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody; 1: not refused with EACCES";
}

// The same folder by two paths is one watch in the kernel; each path
// hears of its changes, and stops only when it is removed itself.
TEST_F(FolderWatcherLinux, OneFolderByTwoPaths) {
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    ASSERT_TRUE(succeeded(watcher_.add("./dir/")));
    EXPECT_EQ(watcher_.size(), 2u);
    writeFile("dir/a.txt", "x");
    std::set<std::string> folders;
    platform::Changes changes;
    ASSERT_TRUE(succeeded(watcher_.wait(0ms, changes)));
    for (const auto& entry : changes.folders) {
        folders.insert(entry.folder);
        EXPECT_EQ(entry.names, std::vector<std::string>{"a.txt"});
    }
    EXPECT_EQ(folders, (std::set<std::string>{"dir", "./dir/"}));
    watcher_.remove("dir");
    writeFile("dir/b.txt", "x");
    const Seen seen = drain(watcher_, "./dir/");
    EXPECT_TRUE(seen.names.contains("b.txt"));
    watcher_.remove("./dir/");
    EXPECT_EQ(watcher_.size(), 0u);
    writeFile("dir/c.txt", "x");
    EXPECT_TRUE(drain(watcher_, "").names.empty());
}

// A wait with nothing to report returns when its time is up, with nothing.
TEST_F(FolderWatcherLinux, WaitEndsAfterItsTimeout) {
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    const auto start = std::chrono::steady_clock::now();
    platform::Changes changes;
    ASSERT_TRUE(succeeded(watcher_.wait(50ms, changes)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_TRUE(changes.folders.empty());
    EXPECT_FALSE(changes.overflow);
}

// More events than the kernel's queue holds, never read: the watcher says
// that some were lost. Saves of alternating files, since the kernel merges
// an event into an identical one just before it.
TEST_F(FolderWatcherLinux, FullQueueIsReportedAsOverflow) {
    long limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 200000) GTEST_SKIP() << "the kernel's queue holds " << limit << " events";
    ASSERT_TRUE(succeeded(watcher_.add("dir")));
    for (long i = 0; i <= limit / 2 + 1; ++i) {
        for (const char* path : {"dir/a", "dir/b"}) {
            const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_NE(fd, -1);
            ::close(fd);
        }
    }
    EXPECT_TRUE(drain(watcher_, "dir").overflow);
}

}  // namespace
}  // namespace fsnap
