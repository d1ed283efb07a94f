// SPDX-License-Identifier: MIT
// A file's history: the snapshots in its snapshot folder, oldest first, and
// whether two files hold the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "files/files.hpp"
#include "files/snapshot_time.hpp"
#include "platform/platform.hpp"

namespace fsnap {

// One snapshot of a file.
struct SnapshotInfo {
    std::string path;        // the snapshot folder as the target has it, "/", the file name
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

// Whether two open files hold the same bytes from their offsets to their
// ends, compared in large blocks up to the first that differs.
std::error_code sameBytes(platform::File& a, platform::File& b, bool& same);

// Whether the open file, from its start, holds the same bytes as the file
// at path (sizes are the caller's to compare first).
std::error_code sameBytesAs(platform::File& file, const std::string& path, bool& same);

}  // namespace fsnap
