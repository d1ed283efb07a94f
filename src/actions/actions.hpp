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

}  // namespace fsnap::actions
