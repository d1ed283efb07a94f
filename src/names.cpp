// SPDX-License-Identifier: MIT
#include "names.hpp"

#include "files/snapshot_name.hpp"
#include "platform/path_parts.hpp"
#include "platform/platform.hpp"

namespace fsnap {

// Maps a file name to the places its snapshots use, and a snapshot's path back to that file. The
// way back strips the folder's underscore, then runs the recovered name through snapshotTargetOf,
// so both directions apply the same checks.
std::error_code snapshotTargetOf(std::string_view name, SnapshotTarget& target) {
    const auto [folder, last] = platform::splitPath(name);
    if (platform::isDeviceName(last)) return Error::deviceName;
    const std::string file = platform::fileSystemName(last);
    // Tested after the conversion, which can leave nothing of a name made of dots.
    if (file.empty() || file == "." || file == "..") return Error::noFileName;

    if (folder.empty()) {
        target = {"./" + file, ".", "_" + file, file};
    } else {
        const std::string parent(folder);
        // parent still ends in its separator, so none is added: "docs/" + "_" + "plan.md".
        target = {parent + file, parent, parent + "_" + file, file};
    }
    return {};
}

std::error_code snapshotArgumentOf(std::string_view path, SnapshotArgument& snapshot) {
    const std::string fileName = platform::fileSystemName(platform::splitPath(path).last);
    const std::string folderPath = platform::parentFolder(path);
    const auto [parent, folderName] = platform::splitPath(folderPath);
    // The size test comes first: it keeps front() off an empty name and rejects a lone "_".
    if (folderName.size() < 2 || folderName.front() != '_') return Error::notSnapshot;
    const std::string_view name = folderName.substr(1);
    if (!parseSnapshotFileName(fileName, name)) return Error::notSnapshot;
    std::string file(parent);
    file += name;
    if (auto ec = snapshotTargetOf(file, snapshot.target)) return ec;
    // Filled in only after every check has passed, so a failure leaves snapshot unchanged.
    snapshot.file = std::move(file);
    snapshot.fileName = fileName;
    return {};
}

}  // namespace fsnap
