// SPDX-License-Identifier: MIT
// The pending file on POSIX (see PendingFile in pending.hpp): an unnamed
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

#include "platform/file.hpp"
#include "platform/folder.hpp"
#include "platform/hidden_names.hpp"
#include "platform/interrupts.hpp"
#include "platform/pending.hpp"
#include "platform/posix_support.hpp"

namespace fsnap::platform {

using posix::fdOf;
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
// Gives the open unnamed file fd the name name in the folder at;
// errc::file_exists when an entry has that name.
std::error_code nameUnnamedFile(int fd, int at, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW) == -1) return lastError();
    return {};
}

// The path under which an interrupt removes a pending file: its folder's
// path and its hidden name, which no snapshot has.
std::string interruptPath(const Folder& folder, const std::string& name) {
    return folder.path() + "/" + name;
}

// A live run holds an exclusive flock on its pending file from just after
// creating it until the file is published or removed. The lock belongs to
// the open file, so it ends with the process however that ends (a crash, a
// kill, a power cut), and a later run can tell a file left behind from one
// being written: the lock is free only on the first (removeStalePendingFiles).
// It is advisory, and only fsnap's cleanup asks for it.
void lockAsLive(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

int folderFd(const Folder& folder) { return static_cast<int>(folder.native()); }

bool hasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

}  // namespace

PendingFile::~PendingFile() { discard(); }

std::error_code PendingFile::create(const Folder& folder, std::uint32_t permissions) {
    if (auto ec = discard()) return ec;
    const auto mode = static_cast<mode_t>(permissions & 07777);
    const int at = folderFd(folder);
#ifdef O_TMPFILE
    // An unnamed file needs no removal: whatever ends the process, even a
    // kill or a power cut, takes it away with the process.
    if (canNameUnnamedFiles()) {
        const int fd =
            posix::retryOnInterrupt([&] { return ::openat(at, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
        if (fd != -1) {
            // Unnamed, but given a hidden name when it replaces a file.
            lockAsLive(fd);
            file_.adopt(fd);
            folder_ = &folder;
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
            return tryHiddenNames(
                [&](const std::string& name) {
                    const int fd = posix::retryOnInterrupt([&] {
                        return ::openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
                    });
                    if (fd == -1) return lastError();
                    file_.adopt(fd);
                    lockAsLive(fd);
                    removeFileOnInterrupt(interruptPath(folder, name));
                    return std::error_code{};
                },
                name_);
        }))
        return ec;
    folder_ = &folder;
    open_ = true;
    removedOnClose_ = false;
    return {};
}

// What protects a file here is its permission bits: the snapshot gets the
// source's read and write bits, never its execute bits.
std::error_code PendingFile::create(const Folder& folder, File& source) {
    FileState state;
    if (auto ec = stateOf(source, state)) return ec;
    return create(folder, state.permissions & 0666);
}

std::error_code PendingFile::publish(std::string_view name, bool replace) {
    if (!open_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (hasNul(name)) return invalidPath();
    const std::string target(name);
    const int at = folderFd(*folder_);
    if (removedOnClose_) {
        // An unnamed file: a second link is its first name. It is closed
        // only then; its data is synced, so closing cannot lose any of it.
        if (replace) {
            std::string hidden;
            if (auto ec = tryHiddenNames(
                    [&](const std::string& candidate) {
                        // Registered before the name exists: an interrupt in
                        // between finds nothing to remove, one after it
                        // removes the name.
                        removeFileOnInterrupt(interruptPath(*folder_, candidate));
                        auto failed = nameUnnamedFile(fdOf(file_), at, candidate);
                        if (failed) keepFileOnInterrupt(interruptPath(*folder_, candidate));
                        return failed;
                    },
                    hidden))
                return ec;
            if (::renameat(at, hidden.c_str(), at, target.c_str()) == -1) {
                const auto ec = lastError();
                ::unlinkat(at, hidden.c_str(), 0);
                keepFileOnInterrupt(interruptPath(*folder_, hidden));
                return ec;
            }
            keepFileOnInterrupt(interruptPath(*folder_, hidden));
        } else if (auto ec = nameUnnamedFile(fdOf(file_), at, target)) {
            return ec;
        }
        file_.close();
    } else {
        if (auto ec = file_.close()) return ec;
        if (replace) {
            if (::renameat(at, name_.c_str(), at, target.c_str()) == -1) return lastError();
        } else {
            // A second link fails where any entry has the name; the hidden
            // name goes once the snapshot's name is there.
            if (::linkat(at, name_.c_str(), at, target.c_str(), 0) == -1) return lastError();
            ::unlinkat(at, name_.c_str(), 0);
        }
        keepFileOnInterrupt(interruptPath(*folder_, name_));
        name_.clear();
    }
    open_ = false;
    return {};
}

// The replaced file's owner and group go first, since a change of owner
// clears the set-user-ID and set-group-ID bits. Only root may give a file
// away, and a user only to a group of their own: where the system refuses,
// the new file stays the user's, as with any program that saves a file by
// renaming a new one over it.
std::error_code PendingFile::publishOver(std::string_view name) {
    if (!open_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (hasNul(name)) return invalidPath();
    const std::string target(name);
    struct stat replaced {};
    if (::fstatat(folderFd(*folder_), target.c_str(), &replaced, 0) == -1) return lastError();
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
    return publish(name, true);
}

std::error_code PendingFile::discard() {
    if (!open_) return {};
    open_ = false;
    file_.close();
    const std::string name = std::exchange(name_, {});
    if (removedOnClose_) return {};
    std::error_code ec;
    if (::unlinkat(folderFd(*folder_), name.c_str(), 0) == -1) ec = lastError();
    keepFileOnInterrupt(interruptPath(*folder_, name));
    return ec;
}

}  // namespace fsnap::platform
