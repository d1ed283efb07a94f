// SPDX-License-Identifier: MIT
// What each action of the command line does, as the driver runs it: each
// reads the names it is given (none: the watch list), calls the file
// services, prints what the action produces on standard output and each
// failure as one line on standard error.
#pragma once

#include "cli.hpp"

namespace fsnap::actions {

// Snapshots each name (or each watch-list entry, with its progress line),
// with --changed and --keep; false when anything failed.
bool snapshot(const Command& command);

// Creates or empties the watch list.
bool init();

// Prints each file's snapshots, oldest first.
bool list(const Command& command);

// Prints how each file differs from its newest snapshot, or each snapshot
// from its file, as unified diffs. Returns the exit status, as diff's: 0
// when all were the same, 1 when any differ, 2 when anything failed.
int diff(const Command& command);

// Removes the snapshots of each file that --prune's policy does not keep
// (with --dry-run, only says which); takes none.
bool prune(const Command& command);

// Puts each snapshot named back in place of its file, in order, after
// keeping what the file holds; prints one line for each.
bool restore(const Command& command);

// Prints "M PATH", "? PATH" or "D PATH" for each file that is not
// protected. Returns the exit status, as diff's: 0 when every file is, 1
// when any is not, 2 when anything failed.
int status(const Command& command);

// Runs until interrupted, snapshotting each file (when it changed) once a
// save of it has settled; false when nothing could be watched (any more).
bool watch(const Command& command);

}  // namespace fsnap::actions
