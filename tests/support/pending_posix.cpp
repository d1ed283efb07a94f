// SPDX-License-Identifier: MIT
#include "pending_posix.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

namespace fsnap::test {

const char* describe(Pending pending) { return pending == Pending::unnamed ? "unnamed" : "named"; }

bool takesUnnamedFiles(const std::string& folder) {
    // O_TMPFILE takes the folder itself as path and needs a writable access mode; the file never
    // gets a name, so closing it leaves nothing behind.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Every failure counts as a refusal, so a missing or unwritable folder also gives false.
    if (fd == -1) return false;
    ::close(fd);
    return true;
}

std::vector<Pending> pendingKinds() {
    if (takesUnnamedFiles(".")) return {Pending::unnamed, Pending::named};
    std::cout
        << "[ note     ] this file system refuses unnamed files; only the named pending file is tested\n";
    return {Pending::named};
}

std::vector<std::string> hiddenFiles() {
    std::vector<std::string> found;
    // Walking from "." makes the paths relative, as in "./docs/.fsnap-1"; their order is
    // unspecified.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        if (entry.path().filename().string().starts_with(".fsnap-")) found.push_back(entry.path().string());
    return found;
}

}  // namespace fsnap::test
