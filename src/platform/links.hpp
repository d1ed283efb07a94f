// SPDX-License-Identifier: MIT
// Where a link leads, and an entry seen without following it
// (links_posix.cpp, links_windows.cpp).
#pragma once

#include <string>
#include <system_error>

#include "platform/file.hpp"

namespace fsnap::platform {

// The state of the entry at path itself: a link is not followed, so it
// shows as FileKind::other, as listFolder shows it.
std::error_code stateOfEntry(const std::string& path, FileState& state);

// The path of the file that path leads to: when path is a symbolic link,
// the path of the file at the end of its links; path itself otherwise. A
// link that leads nowhere gives errc::no_such_file_or_directory.
std::error_code finalPath(const std::string& path, std::string& target);

// The full path of the folder at path, from the root, with no link and no
// "." or ".." in it: where a walk looks for the folders above the one given.
std::error_code fullPath(const std::string& path, std::string& full);

}  // namespace fsnap::platform
