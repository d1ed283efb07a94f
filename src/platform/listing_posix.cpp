// SPDX-License-Identifier: MIT
// Listing a folder: readdir, and fstatat on the entries asked for.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/platform.hpp"

namespace fsnap::platform {
namespace {

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
    if (S_ISSOCK(mode)) return FileKind::socket;
    return FileKind::other;
}

}  // namespace

std::error_code listFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries) {
    entries.clear();
    if (folder.find('\0') != std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) return {errno, std::generic_category()};
    const std::unique_ptr<DIR, CloseFolder> stream(::fdopendir(fd));
    if (!stream) {
        const int error = errno;
        ::close(fd);
        return {error, std::generic_category()};
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0) return {errno, std::generic_category()};
            return {};
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !wanted(name)) continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == -1) {
            // Removed since readdir saw it: it is no longer in the folder.
            if (errno == ENOENT) continue;
            return {errno, std::generic_category()};
        }
        FileState state;
        state.kind = kindOf(info.st_mode);
        state.size = static_cast<std::uint64_t>(info.st_size);
        state.modified = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
        state.changed = std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
        state.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
        entries.push_back({std::string(name), state});
    }
}

}  // namespace fsnap::platform
