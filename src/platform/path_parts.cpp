// SPDX-License-Identifier: MIT
// A path's folder and last part, by the platform's separators.
#include "platform/path_parts.hpp"

#include "platform/names.hpp"

namespace fsnap::platform {

PathParts splitPath(std::string_view path) {
    // The folder part runs to the last separator after the root, both
    // included, so that "/a", "C:a" and "C:\a" keep their roots.
    std::size_t split = rootLength(path);
    for (std::size_t i = path.size(); i > split; --i) {
        if (isSeparator(path[i - 1])) {
            split = i;
            break;
        }
    }
    return {path.substr(0, split), path.substr(split)};
}

std::string parentFolder(std::string_view path) {
    const std::string_view folder = splitPath(path).folder;
    if (folder.empty()) return ".";
    const std::size_t root = rootLength(folder);
    // The separator that ends the folder goes, unless it belongs to the root;
    // so do any separators doubled before it ("a//b").
    std::size_t end = folder.size();
    while (end > root && isSeparator(folder[end - 1])) --end;
    if (end == 0) return ".";
    return std::string(folder.substr(0, end));
}

}  // namespace fsnap::platform
