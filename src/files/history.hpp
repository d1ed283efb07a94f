// SPDX-License-Identifier: MIT
// A file's history: the snapshots in its snapshot folder, oldest first, and
// one snapshot of it found by its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/snapshot_time.hpp"
#include "files/target.hpp"
#include "platform/clock.hpp"
#include "platform/file.hpp"
#include "platform/listing.hpp"

namespace fsnap {

// One snapshot of a file.
struct SnapshotInfo {
    std::string path;        // the snapshot folder as the target has it, the separator, the file name
    std::string name;        // its file name in the snapshot folder
    std::uint64_t size = 0;  // in bytes
    std::int64_t time = 0;   // when it was taken, in nanoseconds since 1970
};

// The folder that holds target's file: the walk's (target.at), or the one
// its path names, opened with links followed, as for any name a user gives.
std::error_code openParent(const SnapshotTarget& target, platform::SharedFolder& parent);

// A file's snapshot folder as one run sees it: opened once from the folder
// that holds the file, never through a link, and listed once.
struct SnapshotFolder {
    platform::SharedFolder parent;  // the folder that holds the file
    platform::Folder folder;        // open when it exists
    bool exists = false;
    std::vector<platform::FolderEntry> listing;  // every entry, as listed when it was read
};

// Opens target's snapshot folder in parent. The one rule for what a
// snapshot folder may be: a folder, never a link to one. A link there gives
// Error::snapshotFolderIsLink and anything else but a folder
// Error::snapshotFolderNotFolder, and nothing is read, made or removed
// through it; errc::no_such_file_or_directory when there is none.
std::error_code openSnapshotFolder(const platform::SharedFolder& parent, const SnapshotTarget& target,
                                   platform::Folder& folder);

// The state of target's file: inside a walked tree through target.at, a
// link not followed; else by its path.
std::error_code stateOfFile(const SnapshotTarget& target, platform::FileState& state);

// target's file opened as openPlainFile opens one: inside a walked tree
// through target.at, a link not followed (platform::isLinkError).
std::error_code openFileOf(const SnapshotTarget& target, platform::File& file, platform::FileState& state);

// Opens and lists target's snapshot folder (openSnapshotFolder) in
// folder.parent, which is opened first (openParent) unless the caller
// opened it; a missing one is read as empty (exists false).
std::error_code readSnapshotFolder(const SnapshotTarget& target, SnapshotFolder& folder);

// The snapshots of target in a snapshot folder read by readSnapshotFolder,
// as findSnapshots gives them.
std::vector<SnapshotInfo> snapshotsIn(const SnapshotFolder& folder, const SnapshotTarget& target,
                                      const LocalReading& reading = platform::localTimeAt);

// The snapshots of target: the regular files in its snapshot folder named
// exactly a valid stamp, "_" and the file's name; nothing else the folder
// holds. Ordered by time, then by name, so the newest is last. A missing
// folder holds none. reading gives the time zone that dates the stamps.
std::error_code findSnapshots(const SnapshotTarget& target, std::vector<SnapshotInfo>& snapshots,
                              const LocalReading& reading = platform::localTimeAt);

// Why the entry fileName of a snapshot folder as read (readSnapshotFolder),
// named as one of a file's snapshots, is not among those snapshotsIn lists:
// nothing is there, or it is no plain file, or it is a link, which leads to
// one (Error::notSnapshot). It is looked at through the folder's handle.
std::error_code whyNoSnapshot(const SnapshotFolder& folder, std::string_view fileName);

// How looking for one snapshot of a file ended.
enum class SnapshotLookup {
    found,         // it is one of the file's snapshots
    folderFailed,  // the snapshot folder could not be read (the error says why)
    notSnapshot,   // it is none of them: the error says why (whyNoSnapshot)
};

// The snapshot of target named fileName (a stamp, "_" and the file's name),
// as findSnapshots lists it: nothing else in the folder by that name is ever
// taken for one. snapshot.path is its path (snapshotPath) whatever the
// answer; error says why it was not found.
SnapshotLookup findSnapshot(const SnapshotTarget& target, std::string_view fileName, SnapshotInfo& snapshot,
                            std::error_code& error);

// The same, with the snapshot folder as it was read, for reading the
// snapshot through its handle.
SnapshotLookup findSnapshot(const SnapshotTarget& target, std::string_view fileName, SnapshotFolder& folder,
                            SnapshotInfo& snapshot, std::error_code& error);

}  // namespace fsnap
