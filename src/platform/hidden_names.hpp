// SPDX-License-Identifier: MIT
// The hidden name under which a file is made before it has its own, for
// the platform layer's files: one rule for every file fsnap creates so
// (see PendingFile in pending.hpp).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace fsnap::platform {

// Offers attempt one hidden name after another (a file name, for the
// folder the caller acts in) until it succeeds with one, and says which in
// name. The names are ".fsnap-<process>-<n>.tmp":
// the leading "." keeps them out of sight and apart from every snapshot,
// whose names start with the stamp's digits, and the process's id and a
// counter keep them apart from each other. Only a name that is taken
// (attempt's errc::file_exists, left behind by an earlier, killed run) is
// worth another try: any other error ends the search and is returned, and
// after 100 taken names so is errc::file_exists.
std::error_code tryHiddenNames(const std::function<std::error_code(const std::string& name)>& attempt,
                               std::string& name);

// Whether a file name is one that tryHiddenNames gives.
bool isHiddenName(std::string_view name);

}  // namespace fsnap::platform
