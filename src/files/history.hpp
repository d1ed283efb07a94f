// SPDX-License-Identifier: MIT
// A file's history: the snapshots in its snapshot folder, oldest first, and
// one snapshot of it found by its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/files.hpp"
#include "files/snapshot_time.hpp"
#include "platform/platform.hpp"

namespace fsnap {

// One snapshot of a file.
struct SnapshotInfo {
    std::string path;        // the snapshot folder as the target has it, the separator, the file name
    std::uint64_t size = 0;  // in bytes
    std::int64_t time = 0;   // when it was taken, in nanoseconds since 1970
};

// The snapshots of target: the regular files in its snapshot folder named
// exactly a valid stamp, "_" and the file's name; nothing else the folder
// holds. Ordered by time, then by name, so the newest is last. A missing
// folder holds none. reading gives the time zone that dates the stamps.
std::error_code findSnapshots(const SnapshotTarget& target, std::vector<SnapshotInfo>& snapshots,
                              const LocalReading& reading = platform::localTimeAt);

// Why the entry at path, named as one of a file's snapshots, is not among
// those findSnapshots lists: nothing is there, or it is no plain file, or it
// is a link, which leads to one (Error::notSnapshot).
std::error_code whyNoSnapshot(const std::string& path);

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

}  // namespace fsnap
