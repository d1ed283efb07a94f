// SPDX-License-Identifier: MIT
#include "names.hpp"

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

}  // namespace fsnap
