// SPDX-License-Identifier: MIT
// The POSIX file system calls: opening, looking at, reading, writing,
// syncing and removing files and folders, and what a name may be here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.hpp"
#include "platform/names.hpp"
#include "platform/path_parts.hpp"
#include "platform/posix_support.hpp"

namespace fsnap::platform {

std::string entryKey(std::string_view name) { return std::string(name); }

namespace posix {

std::error_code openWith(const std::string& path, int flags, File& file, mode_t mode) {
    if (hasNul(path)) return invalidPath();
    const int fd = retryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd == -1) return lastError();
    file.adopt(fd);
    return {};
}

std::error_code writeAllTo(int fd, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        const ssize_t n = retryOnInterrupt([&] { return ::write(fd, data + written, size - written); });
        if (n == -1) return lastError();
        written += static_cast<std::size_t>(n);
    }
    return {};
}

FileState stateFrom(const struct stat& info) {
    FileState state;
    if (S_ISREG(info.st_mode))
        state.kind = FileKind::regular;
    else if (S_ISDIR(info.st_mode))
        state.kind = FileKind::directory;
    else if (S_ISFIFO(info.st_mode))
        state.kind = FileKind::fifo;
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        state.kind = FileKind::device;
    else if (S_ISSOCK(info.st_mode))
        state.kind = FileKind::socket;
    state.size = static_cast<std::uint64_t>(info.st_size);
    state.modified = nanoseconds(info.st_mtim);
    state.changed = nanoseconds(info.st_ctim);
    state.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    return state;
}

}  // namespace posix

using posix::fdOf;
using posix::hasNul;
using posix::invalidPath;
using posix::lastError;
using posix::openWith;
using posix::retryOnInterrupt;

std::error_code File::closeNative(std::intptr_t handle) {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(static_cast<int>(handle)) == -1) return lastError();
    return {};
}

std::error_code openForReading(const std::string& path, File& file) { return openWith(path, O_RDONLY, file); }

std::error_code createOrTruncate(const std::string& path, File& file) {
    return openWith(path, O_RDWR | O_CREAT | O_TRUNC, file);
}

std::error_code createExclusive(const std::string& path, File& file, std::uint32_t permissions) {
    return openWith(path, O_RDWR | O_CREAT | O_EXCL, file, static_cast<mode_t>(permissions & 07777));
}

// O_NONBLOCK lets a FIFO without a writer open at once; it is taken off
// again so that reads of a file that turns out to be fine block as usual.
std::error_code openSource(const std::string& path, File& file) {
    if (auto ec = openWith(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, file)) return ec;
    const int fd = fdOf(file);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return lastError();
    return {};
}

namespace posix {

// The state of the file at path relative to fd (nullptr: fd itself), links
// followed unless flags hold AT_SYMLINK_NOFOLLOW. Linux's statx adds the birth time where the file system
// keeps one; elsewhere born stays 0.
std::error_code stateAt(int fd, const char* path, FileState& state, int flags) {
#ifdef __linux__
    struct statx extended {};
    if (::statx(fd, path == nullptr ? "" : path, path == nullptr ? AT_EMPTY_PATH : flags,
                STATX_BASIC_STATS | STATX_BTIME, &extended) == 0) {
        struct stat basic {};
        basic.st_mode = extended.stx_mode;
        basic.st_size = static_cast<off_t>(extended.stx_size);
        basic.st_mtim = {static_cast<time_t>(extended.stx_mtime.tv_sec), extended.stx_mtime.tv_nsec};
        basic.st_ctim = {static_cast<time_t>(extended.stx_ctime.tv_sec), extended.stx_ctime.tv_nsec};
        state = posix::stateFrom(basic);
        if ((extended.stx_mask & STATX_BTIME) != 0)
            state.born = posix::nanoseconds(
                {static_cast<time_t>(extended.stx_btime.tv_sec), extended.stx_btime.tv_nsec});
        return {};
    }
    if (errno != ENOSYS) return lastError();
#endif
    struct stat info {};
    const int result = path == nullptr ? ::fstat(fd, &info) : ::fstatat(fd, path, &info, flags);
    if (result == -1) return lastError();
    state = posix::stateFrom(info);
    return {};
}

}  // namespace posix

std::error_code stateOf(File& file, FileState& state) {
    return posix::stateAt(fdOf(file), nullptr, state, 0);
}

std::error_code stateOfPath(const std::string& path, FileState& state) {
    if (hasNul(path)) return invalidPath();
    return posix::stateAt(AT_FDCWD, path.c_str(), state, 0);
}

std::error_code setModifiedTime(File& file, std::int64_t time) {
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(time / 1'000'000'000), static_cast<long>(time % 1'000'000'000)}};
    if (::futimens(fdOf(file), times) == -1) return lastError();
    return {};
}

std::error_code rewind(File& file) {
    if (::lseek(fdOf(file), 0, SEEK_SET) == -1) return lastError();
    return {};
}

std::error_code read(File& file, char* data, std::size_t size, std::size_t& count) {
    count = 0;
    const ssize_t n = retryOnInterrupt([&] { return ::read(fdOf(file), data, size); });
    if (n == -1) return lastError();
    count = static_cast<std::size_t>(n);
    return {};
}

std::error_code writeAll(File& file, const char* data, std::size_t size, std::size_t& written) {
    return posix::writeAllTo(fdOf(file), data, size, written);
}

std::error_code syncFile(File& file) {
    if (retryOnInterrupt([&] { return ::fsync(fdOf(file)); }) == -1) return lastError();
    return {};
}

std::error_code writeBack(File& file) {
#ifdef __linux__
    // The data alone, without the journal's commit that fdatasync adds.
    constexpr unsigned int all =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (retryOnInterrupt([&] { return ::sync_file_range(fdOf(file), 0, 0, all); }) == 0) return {};
#endif
    if (retryOnInterrupt([&] { return ::fdatasync(fdOf(file)); }) == -1) return lastError();
    return {};
}

std::error_code syncDirectory(const std::string& path) {
    File dir;
    if (auto ec = openWith(path, O_RDONLY | O_DIRECTORY, dir)) return ec;
    if (auto ec = syncFile(dir)) return ec;
    return dir.close();
}

std::error_code makeDirectory(const std::string& path) {
    if (hasNul(path)) return invalidPath();
    if (::mkdir(path.c_str(), 0777) == -1) return lastError();
    // The new folder is an entry of its parent: unless that is synced too, a
    // power cut can take the folder away with every snapshot renamed into it.
    if (auto ec = syncDirectory(parentFolder(path))) {
        // Not durably made is not made: take it away again, so that the
        // failure leaves the disk as it was.
        ::rmdir(path.c_str());
        return ec;
    }
    return {};
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !hasNul(path) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::error_code removeFile(const std::string& path) {
    if (hasNul(path)) return invalidPath();
    if (::unlink(path.c_str()) == -1) return lastError();
    return {};
}

std::error_code removeDirectory(const std::string& path) {
    if (hasNul(path)) return invalidPath();
    if (::rmdir(path.c_str()) == -1) return lastError();
    return {};
}

bool isSeparator(char c) { return c == '/'; }

char separator() { return '/'; }

std::string withSystemSeparators(std::string_view name) { return std::string(name); }

std::size_t rootLength(std::string_view path) { return !path.empty() && path.front() == '/' ? 1 : 0; }

std::string fileSystemName(std::string_view name) { return std::string(name); }

bool isDeviceName(std::string_view /*name*/) { return false; }

bool nameFits(const std::string& folder, std::string_view name) {
    if (hasNul(folder)) return true;  // every call on it fails, and says why
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // No answer means no known limit; the system will say if there is one.
    return limit <= 0 || name.size() <= static_cast<std::size_t>(limit);
}

}  // namespace fsnap::platform
