// SPDX-License-Identifier: MIT
// The entries of a folder (listing_posix.cpp, listing_windows.cpp).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file.hpp"

namespace fsnap::platform {

// An entry of a folder, with the state of the entry itself: a link is not
// followed, so it shows as FileKind::other.
struct FolderEntry {
    std::string name;
    FileState state;
};

// The entries of folder that wanted accepts by name ("." and ".." never),
// in the order the file system keeps them.
std::error_code listFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries);

}  // namespace fsnap::platform
