// SPDX-License-Identifier: MIT
// Where a symbolic link leads: lstat, and realpath for a link; and the state
// of a link itself.
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/file.hpp"
#include "platform/links.hpp"
#include "platform/posix_support.hpp"

namespace fsnap::platform {

using posix::hasNul;
using posix::invalidPath;
using posix::lastError;

namespace {

struct FreeMemory {
    void operator()(char* memory) const { std::free(memory); }
};

}  // namespace

std::error_code stateOfEntry(const std::string& path, FileState& state) {
    if (hasNul(path)) return invalidPath();
    struct stat info {};
    if (::lstat(path.c_str(), &info) == -1) return lastError();
    state = posix::stateFrom(info);
    return {};
}

std::error_code finalPath(const std::string& path, std::string& target) {
    if (hasNul(path)) return invalidPath();
    struct stat info {};
    if (::lstat(path.c_str(), &info) == -1) return lastError();
    if (!S_ISLNK(info.st_mode)) {
        target = path;
        return {};
    }
    // realpath follows every link on the way, and fails with ENOENT when
    // the last one leads nowhere.
    const std::unique_ptr<char, FreeMemory> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return lastError();
    target = resolved.get();
    return {};
}

std::error_code fullPath(const std::string& path, std::string& full) {
    if (hasNul(path)) return invalidPath();
    const std::unique_ptr<char, FreeMemory> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return lastError();
    full = resolved.get();
    return {};
}

}  // namespace fsnap::platform
