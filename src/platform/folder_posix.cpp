// SPDX-License-Identifier: MIT
// An open folder on POSIX (see folder.hpp): a descriptor opened with
// O_DIRECTORY, and every entry reached from it by the *at() calls, with
// O_NOFOLLOW or AT_SYMLINK_NOFOLLOW wherever a link is not to be followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/clock.hpp"
#include "platform/file.hpp"
#include "platform/folder.hpp"
#include "platform/hidden_names.hpp"
#include "platform/listing.hpp"
#include "platform/names.hpp"
#include "platform/path_parts.hpp"
#include "platform/posix_support.hpp"

namespace fsnap::platform {

using posix::hasNul;
using posix::invalidPath;
using posix::lastError;
using posix::retryOnInterrupt;

namespace {

int fdOf(const Folder& folder) { return static_cast<int>(folder.native()); }

bool hasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

// Opens name relative to the descriptor at (AT_FDCWD for the current
// folder) with flags, O_CLOEXEC added.
std::error_code openAt(int at, std::string_view name, int flags, File& file, mode_t mode = 0) {
    if (hasNul(name)) return invalidPath();
    const std::string zeroEnded(name);
    const int fd = retryOnInterrupt([&] { return ::openat(at, zeroEnded.c_str(), flags | O_CLOEXEC, mode); });
    if (fd == -1) return lastError();
    file.adopt(fd);
    return {};
}

std::error_code linkFound() { return std::make_error_code(std::errc::too_many_symbolic_link_levels); }

struct CloseStream {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

// How old a pending file that nobody locks must be before it counts as
// left behind: the moment between its creation and its lock is far shorter.
constexpr std::int64_t staleAfterNanoseconds = std::int64_t{60} * 1'000'000'000;

}  // namespace

std::error_code openFolder(const std::string& path, Folder& folder) {
    if (hasNul(path)) return invalidPath();
    File handle;
    if (auto ec = openAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY, handle)) return ec;
    folder.adopt(std::move(handle), path, nullptr);
    return {};
}

// O_NOFOLLOW on the last part: a link there fails the open, whatever it
// leads to, so a folder swapped for a link after the walk saw it is never
// entered. Linux says ELOOP for a link, some systems ENOTDIR or EMLINK; the
// entry itself then tells which it is.
std::error_code openFolderIn(const SharedFolder& parent, std::string_view name, Folder& folder) {
    File handle;
    if (auto ec = openAt(fdOf(*parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, handle)) {
        if (ec != std::errc::too_many_symbolic_link_levels && ec != std::errc::not_a_directory &&
            ec != std::errc::too_many_links)
            return ec;
        struct stat info {};
        const std::string zeroEnded(name);
        if (::fstatat(fdOf(*parent), zeroEnded.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode))
            return linkFound();
        return std::make_error_code(std::errc::not_a_directory);
    }
    std::string path = parent->path();
    if (!path.empty() && !isSeparator(path.back())) path += separator();
    path += name;
    folder.adopt(std::move(handle), std::move(path), nullptr);
    return {};
}

bool isLinkError(const std::error_code& ec) { return ec == std::errc::too_many_symbolic_link_levels; }

std::error_code stateIn(const Folder& folder, std::string_view name, FileState& state, bool followLink) {
    if (hasNul(name)) return invalidPath();
    const std::string zeroEnded(name);
    return posix::stateAt(fdOf(folder), zeroEnded.c_str(), state, followLink ? 0 : AT_SYMLINK_NOFOLLOW);
}

std::error_code listFolder(const Folder& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries) {
    entries.clear();
    // A descriptor of its own for the stream, which reads from its offset
    // and closes it: the folder's stays as it is.
    File own;
    if (auto ec = openAt(fdOf(folder), ".", O_RDONLY | O_DIRECTORY, own)) return ec;
    const int fd = static_cast<int>(own.native());
    const std::unique_ptr<DIR, CloseStream> stream(::fdopendir(fd));
    if (!stream) return lastError();
    // From here the stream owns the descriptor.
    own.release();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0) return lastError();
            return {};
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !wanted(name)) continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == -1) {
            // Removed since readdir saw it: it is no longer in the folder.
            if (errno == ENOENT) continue;
            return lastError();
        }
        entries.push_back({std::string(name), posix::stateFrom(info)});
    }
}

// O_NONBLOCK lets a FIFO without a writer open at once; it is taken off
// again so that reads of a file that turns out to be fine block as usual.
std::error_code openSourceIn(const Folder& folder, std::string_view name, File& file, bool followLink) {
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW);
    if (auto ec = openAt(fdOf(folder), name, flags, file)) return ec;
    const int fd = static_cast<int>(file.native());
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) return lastError();
    return {};
}

std::error_code openForReadingIn(const Folder& folder, std::string_view name, File& file) {
    return openAt(fdOf(folder), name, O_RDONLY | O_NOFOLLOW, file);
}

std::error_code makeFolderIn(const Folder& folder, std::string_view name, bool durably) {
    if (hasNul(name)) return invalidPath();
    const std::string zeroEnded(name);
    if (::mkdirat(fdOf(folder), zeroEnded.c_str(), 0777) == -1) return lastError();
    if (!durably) return {};
    // The new folder is an entry of its parent: unless that is synced too, a
    // power cut can take the folder away with every snapshot renamed into it.
    if (auto ec = syncFolder(folder)) {
        // Not durably made is not made: take it away again, so that the
        // failure leaves the disk as it was.
        ::unlinkat(fdOf(folder), zeroEnded.c_str(), AT_REMOVEDIR);
        return ec;
    }
    return {};
}

std::error_code removeFileIn(const Folder& folder, std::string_view name) {
    if (hasNul(name)) return invalidPath();
    const std::string zeroEnded(name);
    if (::unlinkat(fdOf(folder), zeroEnded.c_str(), 0) == -1) return lastError();
    return {};
}

std::error_code removeFolderIn(const Folder& folder, std::string_view name) {
    if (hasNul(name)) return invalidPath();
    const std::string zeroEnded(name);
    if (::unlinkat(fdOf(folder), zeroEnded.c_str(), AT_REMOVEDIR) == -1) return lastError();
    return {};
}

std::error_code syncFolder(const Folder& folder) {
    if (retryOnInterrupt([&] { return ::fsync(fdOf(folder)); }) == -1) return lastError();
    return {};
}

bool nameFitsIn(const Folder& folder, std::string_view name) {
    errno = 0;
    const long limit = ::fpathconf(fdOf(folder), _PC_NAME_MAX);
    // No answer means no known limit; the system will say if there is one.
    return limit <= 0 || name.size() <= static_cast<std::size_t>(limit);
}

bool isFolderAt(const Folder& folder, const std::string& path) {
    struct stat open {};
    struct stat named {};
    if (hasNul(path) || ::fstat(fdOf(folder), &open) == -1 || ::lstat(path.c_str(), &named) == -1)
        return false;
    return S_ISDIR(named.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A live run holds an exclusive flock on its pending file from just after
// creating it until the file is published or removed (see pending_posix.cpp),
// so a file whose lock is free is one a crash or a kill left behind; one
// that is younger than staleAfterNanoseconds may be a live run's that has
// yet to lock it, and stays.
void removeStalePendingFiles(const Folder& folder, const std::vector<FolderEntry>& listing) {
    for (const auto& entry : listing) {
        if (!isHiddenName(entry.name) || entry.state.kind != FileKind::regular) continue;
        File candidate;
        if (openAt(fdOf(folder), entry.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, candidate)) continue;
        const int fd = static_cast<int>(candidate.native());
        if (::flock(fd, LOCK_EX | LOCK_NB) == -1) continue;  // a live run writes it
        struct stat open {};
        struct stat named {};
        // Still the file at that name, and not one created a moment ago
        // whose run has yet to lock it.
        if (::fstat(fd, &open) == -1 ||
            ::fstatat(fdOf(folder), entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == -1)
            continue;
        if (open.st_dev != named.st_dev || open.st_ino != named.st_ino) continue;
        if (nowNanoseconds() - posix::nanoseconds(open.st_mtim) < staleAfterNanoseconds) continue;
        ::unlinkat(fdOf(folder), entry.name.c_str(), 0);
    }
}

}  // namespace fsnap::platform
