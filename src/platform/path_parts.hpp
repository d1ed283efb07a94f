// SPDX-License-Identifier: MIT
// The parts of a path, by the platform's rules of what a separator and a
// root are: pure functions, used by every layer that takes a path apart.
#pragma once

#include <string>
#include <string_view>

namespace fsnap::platform {

// A path cut after its last separator that follows the root.
struct PathParts {
    std::string_view folder;  // up to and with that separator, or the root; empty when none
    std::string_view last;    // what follows it
};

// "docs/plan.md" -> {"docs/", "plan.md"}; "/a" -> {"/", "a"}; "a" -> {"", "a"};
// "docs/" -> {"docs/", ""}; on Windows "C:a" -> {"C:", "a"}.
PathParts splitPath(std::string_view path);

// The folder that holds path's last part, as a path that can be opened:
// "docs/plan.md" -> "docs", "/a" -> "/", "a" -> ".".
std::string parentFolder(std::string_view path);

}  // namespace fsnap::platform
