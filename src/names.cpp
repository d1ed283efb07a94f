// SPDX-License-Identifier: MIT
#include "names.hpp"

#include "platform/platform.hpp"

namespace fsnap {

std::error_code snapshotTargetOf(std::string_view name, SnapshotTarget& target) {
    // The folder part runs to the last separator after the root, both
    // included, so that "/a", "C:a" and "C:\a" keep their roots.
    std::size_t split = platform::rootLength(name);
    for (std::size_t i = name.size(); i > split; --i) {
        if (platform::isSeparator(name[i - 1])) {
            split = i;
            break;
        }
    }
    const std::string_view folder = name.substr(0, split);
    const std::string_view last = name.substr(split);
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
