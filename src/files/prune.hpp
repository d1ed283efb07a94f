// SPDX-License-Identifier: MIT
// Thinning a file's history: removing the snapshots a keep policy does not
// keep. Prints nothing; the caller reports what the result holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/policy.hpp"
#include "files/snapshot_time.hpp"
#include "files/target.hpp"
#include "platform/clock.hpp"

namespace fsnap {

struct PruneOptions {
    // Remove nothing: only tell what would be removed.
    bool dryRun = false;
    // The path of a snapshot that stays whatever the policy says (the one a
    // run has just taken or found the file's bytes in); empty for none.
    std::string spare;
};

// One snapshot the policy does not keep.
struct PrunedSnapshot {
    std::string path;       // as findSnapshots gives it: the folder, the separator, the file name
    std::error_code error;  // why it could not be removed; empty when it was (or would be)
};

struct PruneResult {
    std::size_t found = 0;                // the file's snapshots before the prune
    std::vector<PrunedSnapshot> removed;  // those the policy does not keep, oldest first
    std::error_code sync;                 // why the folder could not be synced afterwards
};

// Removes each snapshot of target that policy does not keep, one by one:
// a snapshot is either wholly there or gone, and one that cannot be
// removed is recorded while the others still go. After the removals the
// folder is synced once, so that they survive a power cut. Only the
// file's own snapshots are considered (see findSnapshots); the newest one
// is always kept. Fails, removing nothing, when the snapshots cannot be
// listed. reading gives the time zone of the policy's periods.
std::error_code pruneSnapshots(const SnapshotTarget& target, const Policy& policy,
                               const PruneOptions& options, PruneResult& result,
                               const LocalReading& reading = platform::localTimeAt);

struct SnapshotFolder;

// pruneSnapshots in a snapshot folder that this run has read already
// (readSnapshotFolder), without listing it again.
std::error_code pruneSnapshotsIn(const SnapshotFolder& folder, const SnapshotTarget& target,
                                 const Policy& policy, const PruneOptions& options, PruneResult& result,
                                 const LocalReading& reading = platform::localTimeAt);

// How --prune ended for one name.
struct PruneOutcome {
    SnapshotTarget target;
    std::error_code refused;  // the name names no file (snapshotTargetOf): nothing was tried
    std::error_code error;    // the snapshots could not be listed (pruneSnapshots)
    // Why the name names nothing: it has no snapshots, and its file cannot
    // be found either (a file without snapshots has nothing to prune). The
    // file is looked at, never opened, so a FIFO there is not waited on.
    // A folder there is Error::isFolder.
    std::error_code missing;
    PruneResult result;
};

// Prunes the history of the file that name (as given) names, by
// pruneSnapshots; at is the folder that holds it when a walk has it open.
PruneOutcome pruneHistoryOf(std::string_view name, const Policy& policy, const PruneOptions& options,
                            const platform::SharedFolder& at = {});

// A name to prune the history of, and the folder that holds its file when
// a walk has it open.
struct HistoryName {
    std::string name;
    platform::SharedFolder at;
};

// Prunes the histories of the files names name as one: each by the
// policy's terms, then, with a size, weighed together, the oldest kept
// snapshot across all of them going first (keptWithinSize). One outcome
// for each name, in order.
std::vector<PruneOutcome> pruneHistoriesOf(const std::vector<HistoryName>& names, const Policy& policy,
                                           const PruneOptions& options);

}  // namespace fsnap
