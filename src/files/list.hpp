// SPDX-License-Identifier: MIT
// --list's file service: a file's snapshots, oldest first, each with the
// local date and time it was taken and whether it holds the file's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/history.hpp"
#include "files/target.hpp"
#include "platform/clock.hpp"

namespace fsnap {

struct ListedSnapshot {
    SnapshotInfo info;
    platform::LocalTime taken{};   // info.time in the local calendar, to the second
    bool sameAsNow = false;        // it holds the file's bytes as they are now
    std::error_code compareError;  // why it could not be compared with the file
};

struct ListOutcome {
    SnapshotTarget target;
    std::error_code refused;      // the name names no file (snapshotTargetOf): nothing was tried
    std::error_code folderError;  // the snapshot folder could not be read
    // Why the file could not be read: then no snapshot is compared with it.
    // Anything but a plain file is refused by what it is without being
    // opened, so a FIFO there is never waited on.
    std::error_code fileError;
    std::vector<ListedSnapshot> snapshots;
    std::size_t found = 0;  // the snapshots in the history, all of them also with a moment
};

// The history of the file that name (as given) names (findSnapshots), with
// each snapshot of the file's size compared with the file (sameBytes); at
// is the folder that holds it when a walk has it open.
ListOutcome listHistory(std::string_view name, const platform::SharedFolder& at = {});

// The same with only the snapshot at moment (seconds since 1970; see
// snapshotAt), or none when the file is not in the history then.
ListOutcome listHistoryAt(std::string_view name, std::int64_t moment, const platform::SharedFolder& at = {});

}  // namespace fsnap
