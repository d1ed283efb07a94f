// SPDX-License-Identifier: MIT
// Listing a folder: readdir, and fstatat on the entries asked for.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/listing.hpp"
#include "platform/posix_support.hpp"

namespace fsnap::platform {

using posix::hasNul;
using posix::invalidPath;
using posix::lastError;

namespace {

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

std::error_code listFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries) {
    entries.clear();
    if (hasNul(folder)) return invalidPath();
    const int fd =
        posix::retryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd == -1) return lastError();
    // From here the stream owns the descriptor.
    const std::unique_ptr<DIR, CloseFolder> stream(::fdopendir(fd));
    if (!stream) {
        const auto ec = lastError();
        ::close(fd);
        return ec;
    }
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

}  // namespace fsnap::platform
