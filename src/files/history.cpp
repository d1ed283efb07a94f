// SPDX-License-Identifier: MIT
// A file's history, read from its snapshot folder.
#include "files/history.hpp"

#include <algorithm>
#include <tuple>

#include "files/file_data.hpp"
#include "files/naming.hpp"

namespace fsnap {

std::error_code findSnapshots(const SnapshotTarget& target, std::vector<SnapshotInfo>& snapshots,
                              const LocalReading& reading) {
    snapshots.clear();
    std::vector<platform::FolderEntry> entries;
    const auto isSnapshotName = [&](std::string_view name) {
        return parseSnapshotFileName(name, target.name).has_value();
    };
    if (auto ec = platform::listFolder(target.folder, isSnapshotName, entries)) {
        if (ec == std::errc::no_such_file_or_directory) return {};
        return ec;
    }
    for (const auto& entry : entries) {
        if (entry.state.kind != platform::FileKind::regular) continue;
        const StampFields stamp = *parseSnapshotFileName(entry.name, target.name);
        snapshots.push_back({snapshotPath(target, entry.name), entry.state.size,
                             snapshotTime(stamp, entry.state.modified, reading)});
    }
    std::sort(snapshots.begin(), snapshots.end(), [](const SnapshotInfo& a, const SnapshotInfo& b) {
        return std::tie(a.time, a.path) < std::tie(b.time, b.path);
    });
    return {};
}

std::error_code whyNoSnapshot(const std::string& path) {
    platform::FileState state;
    if (auto ec = platform::stateOfPath(path, state)) return ec;
    if (auto ec = refuseNonFiles(state)) return ec;
    return Error::notSnapshot;
}

SnapshotLookup findSnapshot(const SnapshotTarget& target, std::string_view fileName, SnapshotInfo& snapshot,
                            std::error_code& error) {
    snapshot = {snapshotPath(target, fileName), 0, 0};
    std::vector<SnapshotInfo> snapshots;
    if ((error = findSnapshots(target, snapshots))) return SnapshotLookup::folderFailed;
    const auto found = std::find_if(snapshots.begin(), snapshots.end(),
                                    [&](const SnapshotInfo& info) { return info.path == snapshot.path; });
    if (found == snapshots.end()) {
        error = whyNoSnapshot(snapshot.path);
        return SnapshotLookup::notSnapshot;
    }
    snapshot = *found;
    return SnapshotLookup::found;
}

}  // namespace fsnap
