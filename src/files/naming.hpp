// SPDX-License-Identifier: MIT
// Where a file's snapshots are: what a name given to fsnap means on disk (the
// file, the folder that holds it, its snapshot folder beside it), a
// snapshot's file name "<stamp>_<name>", its path, and what a snapshot's path
// names. Pure rules: only the path is read, never the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "files/stamp.hpp"
#include "files/target.hpp"

namespace fsnap {

// The snapshot target of name, as written on the command line or in the
// watch list. The name is split at its last separator (the platform says
// which characters are separators and what a root such as "/" or "C:" is):
// "docs/plan.md" has the file "docs/plan.md", the folder "docs/_plan.md" and
// the snapshots "docs/_plan.md/<stamp>_plan.md" (joined by the system's
// separator, platform::separator). A name without a separator stays
// relative to the current directory ("./plan.md", "_plan.md"). The
// last part is taken the way the file system keeps it (Windows drops its
// trailing blanks and dots). Fails with Error::noFileName when the last part
// names no file (empty, ".", ".." or ending in a separator) and with
// Error::deviceName when it names a device.
std::error_code snapshotTargetOf(std::string_view name, SnapshotTarget& target);

// The name of the snapshot folder of the file fileName: "_" and that name.
std::string snapshotFolderName(std::string_view fileName);

// The file whose snapshot folder folderName would be: its name without the
// leading "_"; nothing when folderName is no such folder's name.
std::optional<std::string_view> fileOfSnapshotFolder(std::string_view folderName);

// The file name of a snapshot of name taken at stamp: stamp + "_" + name.
std::string snapshotFileName(std::string_view stamp, std::string_view name);

// The stamp of a snapshot of name, when fileName is exactly a valid stamp,
// "_" and name; nothing otherwise.
std::optional<StampFields> parseSnapshotFileName(std::string_view fileName, std::string_view name);

// The path of target's snapshot named fileName: its snapshot folder as the
// target has it, the system's separator, the file name. Every snapshot path fsnap shows or opens
// is built here.
std::string snapshotPath(const SnapshotTarget& target, std::string_view fileName);

// A snapshot named by its path, as --list prints it.
struct SnapshotArgument {
    std::string file;       // the file it is a snapshot of, as a name to show ("docs/plan.md")
    SnapshotTarget target;  // that file's snapshot target (snapshotTargetOf)
    std::string fileName;   // the snapshot's own file name ("<stamp>_plan.md")
};

// What the path of a snapshot names: "docs/_plan.md/<stamp>_plan.md" is a
// snapshot of "docs/plan.md", the folder's name without its leading "_",
// beside that folder. Fails with Error::notSnapshot unless the last part is
// exactly a valid stamp, "_" and that name, in a folder whose name is "_" and
// the name; and with the errors of snapshotTargetOf for the file.
std::error_code snapshotArgumentOf(std::string_view path, SnapshotArgument& snapshot);

}  // namespace fsnap
