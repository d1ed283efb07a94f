// SPDX-License-Identifier: MIT
// What the actions share: the watch list as the default names, the two
// output streams, and how a thinned history is reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "files/ignore_files.hpp"
#include "files/prune.hpp"
#include "files/target.hpp"

namespace fsnap::actions {

// The watch list's path, relative to the current directory.
inline const std::string watchList = "._";

// Writes one failure line (or two) to standard error.
void report(const std::string& lines);

// Prints what an action that changes things has done: output that cannot
// be written is a failure, reported; a reader that has gone away is none,
// and the work goes on quietly.
bool printed(std::string_view text);

// Prints the answer of an action that only shows something (--list,
// --diff, --help, --version): output that cannot be written is a failure,
// reported; a reader that has gone away ends fsnap at once and quietly, as
// it ends diff (platform::endForGoneReader with goneStatus).
bool shown(std::string_view text, int goneStatus = 1);

// The names the command works on: its own, or every line of the watch list
// when it gives none. False (reported) when the watch list cannot be read
// whole; names then holds the lines read before the failure.
bool namesOf(const Command& command, std::vector<std::string>& names);

// What the command's walks leave out (--no-ignore, --exclude).
IgnoreSettings ignoreSettingsOf(const Command& command);

// One file an action works on: a name given or listed, or a file under a
// folder such a name stands for.
struct Item {
    std::size_t entry = 0;  // the position of the name it came from
    std::string name;       // as given, or the folder as given joined with its path
    bool underFolder = false;
    bool deleted = false;  // under a folder: the history of a file that is gone
    // Under a folder: the folder it is in, as the walk opened it, through
    // which it is acted on (SnapshotTarget::at).
    platform::SharedFolder at{};
};

// The files the command works on: each of its names (or watch-list lines),
// a name that stands for a folder's files (standsForFolder) replaced by those
// files and the histories of deleted ones (walkTree). Folders that cannot
// be read are reported; false when anything could not be read.
bool itemsOf(const Command& command, std::vector<Item>& items);

// Prints what a prune of target removed (or in a dry run would remove) and
// reports what failed; false when anything failed.
bool printPruned(const SnapshotTarget& target, const PruneResult& result, bool dryRun);

}  // namespace fsnap::actions
