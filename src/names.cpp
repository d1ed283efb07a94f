// SPDX-License-Identifier: MIT
#include "names.hpp"

#include "files/snapshot_name.hpp"
#include "platform/path_parts.hpp"
#include "platform/platform.hpp"

namespace fsnap {

std::error_code snapshotTargetOf(std::string_view name, SnapshotTarget& target) {
    const auto [folder, last] = platform::splitPath(name);
    if (platform::isDeviceName(last)) return Error::deviceName;
    const std::string file = platform::fileSystemName(last);
    if (file.empty() || file == "." || file == "..") return Error::noFileName;

    if (folder.empty()) {
        target = {"./" + file, ".", "_" + file, file};
    } else {
        const std::string parent(folder);
        target = {parent + file, parent, parent + "_" + file, file};
    }
    return {};
}

std::optional<std::string> fileOfSnapshot(std::string_view path) {
    const auto [folderPart, last] = platform::splitPath(path);
    // The folder's own path: without the separators that end it, unless
    // they are its root.
    std::string_view folder = folderPart;
    const std::size_t root = platform::rootLength(folder);
    while (folder.size() > root && platform::isSeparator(folder.back())) folder.remove_suffix(1);
    const auto [parent, folderName] = platform::splitPath(folder);
    if (folderName.size() < 2 || folderName.front() != '_') return std::nullopt;
    const std::string_view name = folderName.substr(1);
    if (!parseSnapshotFileName(last, name)) return std::nullopt;
    return std::string(parent) + std::string(name);
}

}  // namespace fsnap
