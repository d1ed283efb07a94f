// SPDX-License-Identifier: MIT
// The pending file on POSIX (see PendingFile in platform.hpp): an unnamed
// file (Linux's O_TMPFILE) where the file system allows, named by a link
// once complete; otherwise a hidden file, removed on failure and interrupt,
// renamed or linked to its name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/hidden_names.hpp"
#include "platform/platform.hpp"
#include "platform/posix_support.hpp"

namespace fsnap::platform {

using posix::fdOf;
using posix::hasNul;
using posix::invalidPath;
using posix::lastError;

namespace {

#ifdef O_TMPFILE

// Whether an unnamed file can be given a name later: through its entry in
// /proc, which any process may use for its own descriptors.
bool canNameUnnamedFiles() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Errors by which a file system, or a kernel that predates it, refuses an
// unnamed file: the named fallback copes with all of them.
bool refusesUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

#endif

// Gives the open unnamed file fd the name path; errc::file_exists when an
// entry has that name.
std::error_code nameUnnamedFile(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == -1) return lastError();
    return {};
}

// Gives the open unnamed file fd a hidden name in folder that no other entry
// has, and says which.
std::error_code nameHidden(int fd, const std::string& folder, std::string& path) {
    return tryHiddenNames(
        folder,
        [&](const std::string& name) {
            // Registered before the name exists: an interrupt in between
            // finds nothing to remove, one after it removes the name.
            removeFileOnInterrupt(name);
            auto ec = nameUnnamedFile(fd, name);
            if (ec) keepFileOnInterrupt(name);
            return ec;
        },
        path);
}

// How old a pending file that nobody locks must be before it counts as
// left behind: the moment between its creation and its lock is far shorter.
constexpr std::int64_t staleAfterNanoseconds = std::int64_t{60} * 1'000'000'000;

// A live run holds an exclusive flock on its pending file from just after
// creating it until the file is published or removed. The lock belongs to
// the open file, so it ends with the process however that ends (a crash, a
// kill, a power cut), and a later run can tell a file left behind from one
// being written: the lock is free only on the first. It is advisory, and
// only fsnap's cleanup asks for it.
void lockAsLive(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

}  // namespace

void removeStalePendingFiles(const std::string& folder) {
    std::vector<FolderEntry> entries;
    if (listFolder(folder, isHiddenName, entries)) return;
    for (const auto& entry : entries) {
        if (entry.state.kind != FileKind::regular) continue;
        const std::string path = folder + "/" + entry.name;
        File candidate;
        const int fd = posix::retryOnInterrupt(
            [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
        if (fd == -1) continue;
        candidate.adopt(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) == -1) continue;  // a live run writes it
        struct stat open {};
        struct stat named {};
        // Still the file at that name, and not one created a moment ago
        // whose run has yet to lock it.
        if (::fstat(fd, &open) == -1 || ::lstat(path.c_str(), &named) == -1) continue;
        if (open.st_dev != named.st_dev || open.st_ino != named.st_ino) continue;
        if (nowNanoseconds() - posix::nanoseconds(open.st_mtim) < staleAfterNanoseconds) continue;
        ::unlink(path.c_str());
    }
}

PendingFile::~PendingFile() { discard(); }

std::error_code PendingFile::create(const std::string& folder, std::uint32_t permissions) {
    if (auto ec = discard()) return ec;
    if (hasNul(folder)) return invalidPath();
    const auto mode = static_cast<mode_t>(permissions & 07777);
#ifdef O_TMPFILE
    // An unnamed file needs no removal: whatever ends the process, even a
    // kill or a power cut, takes it away with the process.
    if (canNameUnnamedFiles()) {
        const int fd = posix::retryOnInterrupt(
            [&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
        if (fd != -1) {
            // Unnamed, but given a hidden name when it replaces a file.
            lockAsLive(fd);
            file_.adopt(fd);
            folder_ = folder;
            open_ = true;
            removedOnClose_ = true;
            return {};
        }
        if (!refusesUnnamedFiles(errno)) return lastError();
    }
#endif
    // Created and registered with interrupts held, so that an interrupt never
    // finds the file there but unknown.
    if (auto ec = withInterruptsHeld([&] {
            auto created = createHiddenFile(folder, mode, file_, path_);
            if (!created) {
                lockAsLive(fdOf(file_));
                removeFileOnInterrupt(path_);
            }
            return created;
        }))
        return ec;
    folder_ = folder;
    open_ = true;
    removedOnClose_ = false;
    return {};
}

// What protects a file here is its permission bits: the snapshot gets the
// source's read and write bits, never its execute bits.
std::error_code PendingFile::create(const std::string& folder, File& source) {
    FileState state;
    if (auto ec = stateOf(source, state)) return ec;
    return create(folder, state.permissions & 0666);
}

std::error_code PendingFile::publish(const std::string& path, bool replace) {
    if (!open_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (hasNul(path)) return invalidPath();
    if (removedOnClose_) {
        // An unnamed file: a second link is its first name. It is closed
        // only then; its data is synced, so closing cannot lose any of it.
        if (replace) {
            std::string hidden;
            if (auto ec = nameHidden(fdOf(file_), folder_, hidden)) return ec;
            if (::rename(hidden.c_str(), path.c_str()) == -1) {
                const auto ec = lastError();
                ::unlink(hidden.c_str());
                keepFileOnInterrupt(hidden);
                return ec;
            }
            keepFileOnInterrupt(hidden);
        } else if (auto ec = nameUnnamedFile(fdOf(file_), path)) {
            return ec;
        }
        file_.close();
    } else {
        if (auto ec = file_.close()) return ec;
        if (replace) {
            if (::rename(path_.c_str(), path.c_str()) == -1) return lastError();
        } else {
            // A second link fails where any entry has the name; the hidden
            // name goes once the snapshot's name is there.
            if (::link(path_.c_str(), path.c_str()) == -1) return lastError();
            ::unlink(path_.c_str());
        }
        keepFileOnInterrupt(path_);
        path_.clear();
    }
    open_ = false;
    return {};
}

// The replaced file's owner and group go first, since a change of owner
// clears the set-user-ID and set-group-ID bits. Only root may give a file
// away, and a user only to a group of their own: where the system refuses,
// the new file stays the user's, as with any program that saves a file by
// renaming a new one over it.
std::error_code PendingFile::publishOver(const std::string& path) {
    if (!open_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (hasNul(path)) return invalidPath();
    struct stat replaced {};
    if (::stat(path.c_str(), &replaced) == -1) return lastError();
    const int fd = fdOf(file_);
    struct stat own {};
    if (::fstat(fd, &own) == -1) return lastError();
    if (own.st_uid != replaced.st_uid && ::fchown(fd, replaced.st_uid, static_cast<gid_t>(-1)) == -1 &&
        errno != EPERM)
        return lastError();
    if (own.st_gid != replaced.st_gid && ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == -1 &&
        errno != EPERM)
        return lastError();
    if (::fchmod(fd, replaced.st_mode & 07777) == -1) return lastError();
    return publish(path, true);
}

std::error_code PendingFile::discard() {
    if (!open_) return {};
    open_ = false;
    file_.close();
    const std::string path = std::exchange(path_, {});
    if (removedOnClose_) return {};
    auto ec = removeFile(path);
    keepFileOnInterrupt(path);
    return ec;
}

}  // namespace fsnap::platform
