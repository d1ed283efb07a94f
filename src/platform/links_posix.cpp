// SPDX-License-Identifier: MIT
// Where a symbolic link leads: lstat, and realpath for a link.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/platform.hpp"

namespace fsnap::platform {
namespace {

struct FreeMemory {
    void operator()(char* memory) const { std::free(memory); }
};

}  // namespace

std::error_code finalPath(const std::string& path, std::string& target) {
    if (path.find('\0') != std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == -1) return {errno, std::generic_category()};
    if (!S_ISLNK(info.st_mode)) {
        target = path;
        return {};
    }
    // realpath follows every link on the way, and fails with ENOENT when
    // the last one leads nowhere.
    const std::unique_ptr<char, FreeMemory> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return {errno, std::generic_category()};
    target = resolved.get();
    return {};
}

}  // namespace fsnap::platform
