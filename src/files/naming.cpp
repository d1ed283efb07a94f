// SPDX-License-Identifier: MIT
// Where a file's snapshots are, written once for every user of the rule.
#include "files/naming.hpp"

#include "files/errors.hpp"
#include "files/target.hpp"
#include "platform/names.hpp"
#include "platform/path_parts.hpp"

namespace fsnap {

std::error_code snapshotTargetOf(std::string_view name, SnapshotTarget& target) {
    const auto [folder, last] = platform::splitPath(name);
    if (platform::isDeviceName(last)) return Error::deviceName;
    const std::string file = platform::fileSystemName(last);
    // Tested after fileSystemName, so a part that it reduces to nothing is refused too.
    if (file.empty() || file == "." || file == "..") return Error::noFileName;

    if (folder.empty()) {
        target = {"./" + file, ".", snapshotFolderName(file), file};
    } else {
        // folder still ends in its separator ("docs/"), so the parts are joined without adding
        // one.
        const std::string parent(folder);
        target = {parent + file, parent, parent + snapshotFolderName(file), file};
    }
    return {};
}

std::string snapshotFolderName(std::string_view fileName) {
    std::string folder = "_";
    folder += fileName;
    return folder;
}

// The result is a view into folderName and must not outlive its characters.
std::optional<std::string_view> fileOfSnapshotFolder(std::string_view folderName) {
    // A lone "_" would leave an empty file name.
    if (folderName.size() < 2 || folderName.front() != '_') return std::nullopt;
    return folderName.substr(1);
}

std::string snapshotFileName(std::string_view stamp, std::string_view name) {
    std::string fileName(stamp);
    fileName += '_';
    fileName += name;
    return fileName;
}

// The name after the stamp is the file's as the file system compares names
// (on Windows without regard to case).
std::optional<StampFields> parseSnapshotFileName(std::string_view fileName, std::string_view name) {
    // The length is tested first, which keeps the index and both substr calls in range.
    if (fileName.size() < stampLength + 1 || fileName[stampLength] != '_') return std::nullopt;
    // The split is at a fixed length, not at a "_" searched for, so name may itself contain "_".
    if (!platform::sameFileName(fileName.substr(stampLength + 1), name)) return std::nullopt;
    return parseStamp(fileName.substr(0, stampLength));
}

std::string snapshotPath(const SnapshotTarget& target, std::string_view fileName) {
    std::string path = target.folder;
    path += platform::separator();
    path += fileName;
    return path;
}

std::error_code snapshotArgumentOf(std::string_view path, SnapshotArgument& snapshot) {
    const std::string fileName = platform::fileSystemName(platform::splitPath(path).last);
    // Kept in a local because parent, folderName and name are all views into it.
    const std::string folderPath = platform::parentFolder(path);
    const auto [parent, folderName] = platform::splitPath(folderPath);
    const auto name = fileOfSnapshotFolder(folderName);
    if (!name || !parseSnapshotFileName(fileName, *name)) return Error::notSnapshot;
    // For "docs/_plan.md/<stamp>_plan.md", parent is "docs/" and name is "plan.md", giving
    // "docs/plan.md".
    std::string file(parent);
    file += *name;
    // On failure snapshot is left as it was.
    if (auto ec = snapshotTargetOf(file, snapshot.target)) return ec;
    snapshot.file = std::move(file);
    snapshot.fileName = fileName;
    return {};
}

}  // namespace fsnap
