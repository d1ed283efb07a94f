// SPDX-License-Identifier: MIT
// Putting a file back as it was at a moment: its snapshot at that moment
// restored as --restore restores one named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "files/restore.hpp"

namespace fsnap {

struct RestoreAtOutcome {
    enum class Kind {
        notInHistory,  // it has no snapshot at the moment: left as it is
        unchanged,     // it holds that snapshot's bytes already
        wouldRestore,  // a dry run: it would be restored from snapshot
        restored,      // restore says how
        failed,        // error, or restore's failure, says why
    };
    Kind kind = Kind::failed;
    SnapshotArgument snapshot;  // the file, its target, the snapshot's file name
    std::string snapshotPath;   // the snapshot at the moment, as --list shows it
    std::error_code error;      // the name names no file, or its history cannot be read
    RestoreOutcome restore;
};

// Restores the file that name (as given) names to its snapshot at moment
// (seconds since 1970; snapshotAt) by restoreSnapshot, which keeps what the
// file holds first; a file that is gone comes back. With dryRun, only
// compares the file with that snapshot and changes nothing. at is the
// folder that holds the file when a walk has it open: then everything is
// read and written through it.
RestoreAtOutcome restoreAt(std::string_view name, std::int64_t moment, bool dryRun,
                           const platform::SharedFolder& at = {});

}  // namespace fsnap
