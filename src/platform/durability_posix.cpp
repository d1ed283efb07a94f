// SPDX-License-Identifier: MIT
// Shared syncs on POSIX: early writeback and the sync of a whole file
// system, both Linux's own calls; other systems sync each file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include "platform/durability.hpp"
#include "platform/file.hpp"
#include "platform/posix_support.hpp"

namespace fsnap::platform {

using posix::fdOf;
using posix::lastError;
using posix::retryOnInterrupt;

void startWriteback(File& file) {
#ifdef __linux__
    ::sync_file_range(fdOf(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

std::error_code fileSystemOf(File& file, std::uint64_t& id) {
    struct stat info {};
    if (::fstat(fdOf(file), &info) == -1) return lastError();
    id = static_cast<std::uint64_t>(info.st_dev);
    return {};
}

namespace {

// syncFileSystemOf for an open descriptor of a file or a folder.
std::error_code syncFileSystemOfDescriptor(int fd) {
#ifdef __linux__
    struct statfs info {};
    if (retryOnInterrupt([&] { return ::fstatfs(fd, &info); }) == -1) return lastError();
    if (sharedSyncFor(static_cast<std::uint64_t>(info.f_type)) != SharedSync::fileSystem)
        return std::make_error_code(std::errc::not_supported);
    // Since Linux 5.8 syncfs reports a write-back error of the file system
    // that it has not reported before; the caller then finds out which file
    // it hit by syncing each.
    if (::syncfs(fd) == -1) return lastError();
    return {};
#else
    (void)fd;
    return std::make_error_code(std::errc::not_supported);
#endif
}

}  // namespace

std::error_code syncFileSystemOf(File& file) { return syncFileSystemOfDescriptor(fdOf(file)); }

std::error_code syncFileSystemOf(const Folder& folder) {
    return syncFileSystemOfDescriptor(static_cast<int>(folder.native()));
}

}  // namespace fsnap::platform
