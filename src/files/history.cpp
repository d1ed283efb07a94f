// SPDX-License-Identifier: MIT
// A file's history, read from its snapshot folder.
#include "files/history.hpp"

#include <algorithm>
#include <tuple>

#include "files/errors.hpp"
#include "files/file_data.hpp"
#include "files/naming.hpp"
#include "files/target.hpp"
#include "platform/file.hpp"
#include "platform/listing.hpp"

namespace fsnap {

// parent is assigned only on success, so a failed open leaves it as it was. With target.at set
// nothing is opened: the walk's folder is shared.
std::error_code openParent(const SnapshotTarget& target, platform::SharedFolder& parent) {
    if (target.at) {
        parent = target.at;
        return {};
    }
    auto folder = std::make_shared<platform::Folder>();
    if (auto ec = platform::openFolder(target.parent, *folder)) return ec;
    parent = std::move(folder);
    return {};
}

std::error_code stateOfFile(const SnapshotTarget& target, platform::FileState& state) {
    if (target.at) return platform::stateIn(*target.at, target.name, state);
    return platform::stateOfPath(target.source, state);
}

// Inside a walk a link in the file's place is refused (followLink false), while a path the user
// gave is followed through links.
std::error_code openFileOf(const SnapshotTarget& target, platform::File& file, platform::FileState& state) {
    if (target.at) return openPlainFileIn(*target.at, target.name, false, file, state);
    return openPlainFile(target.source, file, state);
}

// Only two failures are reworded. A missing folder keeps its system error, which
// readSnapshotFolder relies on to tell "no history yet" from a real failure.
std::error_code openSnapshotFolder(const platform::SharedFolder& parent, const SnapshotTarget& target,
                                   platform::Folder& folder) {
    const auto ec = platform::openFolderIn(parent, snapshotFolderName(target.name), folder);
    if (platform::isLinkError(ec)) return Error::snapshotFolderIsLink;
    if (ec == std::errc::not_a_directory) return Error::snapshotFolderNotFolder;
    return ec;
}

// A file without a snapshot folder is a success with exists false and an empty listing, so callers
// that must tell it from an empty folder look at exists.
std::error_code readSnapshotFolder(const SnapshotTarget& target, SnapshotFolder& folder) {
    // A parent the caller has opened is carried over the reset, which clears what an earlier read
    // left in folder.
    platform::SharedFolder parent = std::move(folder.parent);
    folder = {};
    folder.parent = std::move(parent);
    if (folder.parent) {
        // Opened already by the caller.
    } else if (auto ec = openParent(target, folder.parent)) {
        // No folder on the way to the file: no snapshot folder either.
        if (ec == std::errc::no_such_file_or_directory) return {};
        return ec;
    }
    if (auto ec = openSnapshotFolder(folder.parent, target, folder.folder)) {
        if (ec == std::errc::no_such_file_or_directory) return {};
        return ec;
    }
    // Set before the listing is read: when that fails, the error comes back with exists true.
    folder.exists = true;
    return platform::listFolder(
        folder.folder, [](std::string_view) { return true; }, folder.listing);
}

// Other entries in the folder are passed over without an error: those that are not regular files,
// and names that do not parse as a snapshot of target.name. The same listing can be given again
// with another reading, since the times are worked out here and not stored in it.
std::vector<SnapshotInfo> snapshotsIn(const SnapshotFolder& folder, const SnapshotTarget& target,
                                      const LocalReading& reading) {
    std::vector<SnapshotInfo> snapshots;
    for (const auto& entry : folder.listing) {
        if (entry.state.kind != platform::FileKind::regular) continue;
        const auto stamp = parseSnapshotFileName(entry.name, target.name);
        if (!stamp) continue;
        snapshots.push_back({snapshotPath(target, entry.name), entry.name, entry.state.size,
                             snapshotTime(*stamp, entry.state.modified, reading)});
    }
    std::sort(snapshots.begin(), snapshots.end(), [](const SnapshotInfo& a, const SnapshotInfo& b) {
        // Oldest first, so the last element is the newest. The path settles equal times: two
        // snapshots both at 100 come out in path order, whatever order the listing had.
        return std::tie(a.time, a.path) < std::tie(b.time, b.path);
    });
    return snapshots;
}

// Cleared before the read, so a failure leaves no snapshots from an earlier call; a missing
// snapshot folder gives an empty list and no error.
std::error_code findSnapshots(const SnapshotTarget& target, std::vector<SnapshotInfo>& snapshots,
                              const LocalReading& reading) {
    snapshots.clear();
    SnapshotFolder folder;
    if (auto ec = readSnapshotFolder(target, folder)) return ec;
    snapshots = snapshotsIn(folder, target, reading);
    return {};
}

// Call it only for a name snapshotsIn did not give. The checks go from the outside in: no folder,
// no such entry, not a plain file; what is left is a plain file that is no snapshot of this file,
// hence notSnapshot. exists comes first because folder.folder is open only when it is true.
std::error_code whyNoSnapshot(const SnapshotFolder& folder, std::string_view fileName) {
    if (!folder.exists) return std::make_error_code(std::errc::no_such_file_or_directory);
    platform::FileState state;
    if (auto ec = platform::stateIn(folder.folder, fileName, state, true)) return ec;
    if (auto ec = refuseNonFiles(state)) return ec;
    return Error::notSnapshot;
}

SnapshotLookup findSnapshot(const SnapshotTarget& target, std::string_view fileName, SnapshotFolder& folder,
                            SnapshotInfo& snapshot, std::error_code& error) {
    // Filled in before anything can fail, so the caller has a path to name in its message; size
    // and time stay 0 unless the snapshot is found.
    snapshot = {snapshotPath(target, fileName), std::string(fileName), 0, 0};
    if ((error = readSnapshotFolder(target, folder))) return SnapshotLookup::folderFailed;
    const std::vector<SnapshotInfo> snapshots = snapshotsIn(folder, target);
    // Both paths come from snapshotPath with the same target, so they are compared as built.
    const auto found = std::find_if(snapshots.begin(), snapshots.end(),
                                    [&](const SnapshotInfo& info) { return info.path == snapshot.path; });
    if (found == snapshots.end()) {
        error = whyNoSnapshot(folder, fileName);
        return SnapshotLookup::notSnapshot;
    }
    snapshot = *found;
    return SnapshotLookup::found;
}

// For callers that need only the snapshot: the folder and its listing are dropped on return.
SnapshotLookup findSnapshot(const SnapshotTarget& target, std::string_view fileName, SnapshotInfo& snapshot,
                            std::error_code& error) {
    SnapshotFolder folder;
    return findSnapshot(target, fileName, folder, snapshot, error);
}

}  // namespace fsnap
