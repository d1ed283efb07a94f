// SPDX-License-Identifier: MIT
// What a file name given to fsnap means on disk: the file, the folder that
// holds it, and where its snapshots go, beside it.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "files/files.hpp"

namespace fsnap {

// The snapshot target of name, as written on the command line or in the
// watch list. The name is split at its last separator (the platform says
// which characters are separators and what a root such as "/" or "C:" is):
// "docs/plan.md" has the file "docs/plan.md", the folder "docs/_plan.md" and
// the snapshots "docs/_plan.md/<stamp>_plan.md". A name without a separator
// stays relative to the current directory ("./plan.md", "_plan.md"). The
// last part is taken the way the file system keeps it (Windows drops its
// trailing blanks and dots). Fails with Error::noFileName when the last part
// names no file (empty, ".", ".." or ending in a separator) and with
// Error::deviceName when it names a device.
std::error_code snapshotTargetOf(std::string_view name, SnapshotTarget& target);

// A snapshot named by its path, as --list prints it.
struct SnapshotArgument {
    std::string file;       // the file it is a snapshot of, as a name to show ("docs/plan.md")
    SnapshotTarget target;  // that file's snapshot target (snapshotTargetOf)
    std::string fileName;   // the snapshot's own file name ("<stamp>_plan.md")
};

// What the path of a snapshot names: "docs/_plan.md/<stamp>_plan.md" is a
// snapshot of "docs/plan.md", the folder's name without its leading "_",
// beside that folder. Only the path is read, not the disk. Fails with
// Error::notSnapshot unless the last part is exactly a valid stamp, "_" and
// that name, in a folder whose name is "_" and the name; and with the
// errors of snapshotTargetOf for the file.
std::error_code snapshotArgumentOf(std::string_view path, SnapshotArgument& snapshot);

}  // namespace fsnap
