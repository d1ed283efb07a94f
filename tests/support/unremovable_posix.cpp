// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdlib>

#include "shell_posix.hpp"
#include "unremovable.hpp"

namespace fsnap::test {

// The checks run in order and stop at the first that fails, so chattr +i is tried only as root
// with chattr found. unavailable_ stays empty exactly when it succeeded.
Unremovable::Unremovable(std::string path) : path_(std::move(path)) {
    if (::geteuid() != 0)
        unavailable_ = "only root can make a file immutable";
    else if (std::system("command -v chattr >/dev/null 2>&1") != 0)
        unavailable_ = "chattr is not installed";
    else if (std::system(("chattr +i " + shellWord(path_) + " 2>/dev/null").c_str()) != 0)
        unavailable_ = "this file system has no immutable flag";
}

Unremovable::~Unremovable() {
    // A reason here means the flag was not set, so nothing is undone.
    if (!unavailable_.empty()) return;
    [[maybe_unused]] const int status = std::system(("chattr -i " + shellWord(path_)).c_str());
}

}  // namespace fsnap::test
