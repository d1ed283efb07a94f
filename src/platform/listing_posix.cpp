// SPDX-License-Identifier: MIT
// Listing a folder by its path: the listing of an open folder
// (folder_posix.cpp) does the reading.
#include "platform/folder.hpp"
#include "platform/listing.hpp"

namespace fsnap::platform {

// The folder at path opened (links followed, as for a folder a user names)
// and listed as any open folder is.
std::error_code listFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries) {
    entries.clear();
    Folder open;
    if (auto ec = openFolder(folder, open)) return ec;
    return listFolder(open, wanted, entries);
}

}  // namespace fsnap::platform
