// SPDX-License-Identifier: MIT
// What the actions share: the watch list as the default names, a name's
// snapshot target, and the two output streams.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "files/files.hpp"
#include "files/prune.hpp"

namespace fsnap::actions {

// The watch list's path, relative to the current directory.
inline const std::string watchList = "._";

// Writes one failure line (or two) to standard error.
void report(const std::string& lines);

// Prints text that is the action's answer: output that cannot be written
// is a failure, reported.
bool printed(std::string_view text);

// The names the command works on: its own, or every line of the watch list
// when it gives none. False (reported) when the watch list cannot be read
// whole; names then holds the lines read before the failure.
bool namesOf(const Command& command, std::vector<std::string>& names);

// The snapshot target of a name; false, reported, when it names no file.
bool targetOf(const std::string& name, SnapshotTarget& target);

// Removes the snapshots of target that policy does not keep (prune.cpp),
// and prints each: "removed PATH", in a dry run "would remove PATH", or a
// failure line for one that could not be removed. found tells how many
// snapshots the file had. False when anything failed (reported).
bool pruneHistory(const SnapshotTarget& target, const Policy& policy, const PruneOptions& options,
                  std::size_t& found);

}  // namespace fsnap::actions
