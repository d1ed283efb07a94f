// SPDX-License-Identifier: MIT
// What a file name given to fsnap means on disk: the file, the folder that
// holds it, and where its snapshots go, beside it.
#pragma once

#include <optional>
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

// The file a snapshot's path belongs to, when path names a snapshot: its
// last part is a valid stamp, "_" and a name, in a folder named "_" and that
// same name; the file is that name beside the folder
// ("docs/_plan.md/69.12.16.09.23.59_plan.md" -> "docs/plan.md",
// "_a.txt/69.12.16.09.23.59_a.txt" -> "a.txt"). Nothing for any other path.
std::optional<std::string> fileOfSnapshot(std::string_view path);

}  // namespace fsnap
