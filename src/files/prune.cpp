// SPDX-License-Identifier: MIT
// Thinning a file's history by a keep policy.
#include "files/prune.hpp"

#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"

namespace fsnap {

// Each snapshot is removed from the snapshot folder this run opened, by its
// name: never through a link, whatever has changed on the way to it since.
std::error_code pruneSnapshotsIn(const SnapshotFolder& folder, const SnapshotTarget& target,
                                 const Policy& policy, const PruneOptions& options, PruneResult& result,
                                 const LocalReading& reading) {
    result = {};
    const std::vector<SnapshotInfo> snapshots = snapshotsIn(folder, target, reading);
    result.found = snapshots.size();
    std::vector<platform::LocalTime> times;
    times.reserve(snapshots.size());
    for (const auto& snapshot : snapshots) times.push_back(reading(secondsOf(snapshot.time)));
    const std::vector<bool> kept = keptBy(policy, times);
    bool removedAny = false;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (kept[i] || snapshots[i].path == options.spare) continue;
        PrunedSnapshot pruned{snapshots[i].path, {}};
        if (!options.dryRun) {
            pruned.error = platform::removeFileIn(folder.folder, snapshots[i].name);
            // Another run pruning the same history removed it first: it is
            // gone, as asked.
            if (pruned.error == std::errc::no_such_file_or_directory) pruned.error = {};
            removedAny = removedAny || !pruned.error;
        }
        result.removed.push_back(std::move(pruned));
    }
    if (removedAny) {
        platform::removeStalePendingFiles(folder.folder, folder.listing);
        result.sync = platform::syncFolder(folder.folder);
    }
    return {};
}

std::error_code pruneSnapshots(const SnapshotTarget& target, const Policy& policy,
                               const PruneOptions& options, PruneResult& result,
                               const LocalReading& reading) {
    result = {};
    SnapshotFolder folder;
    if (auto ec = readSnapshotFolder(target, folder)) return ec;
    return pruneSnapshotsIn(folder, target, policy, options, result, reading);
}

PruneOutcome pruneHistoryOf(std::string_view name, const Policy& policy, const PruneOptions& options,
                            const platform::SharedFolder& at) {
    PruneOutcome outcome;
    if ((outcome.refused = snapshotTargetOf(name, outcome.target))) return outcome;
    outcome.target.at = at;
    outcome.error = pruneSnapshots(outcome.target, policy, options, outcome.result);
    if (outcome.result.found == 0 && !outcome.error) {
        // Looked at, never opened, so a FIFO there is not waited on.
        platform::FileState state;
        platform::SharedFolder parent;
        outcome.missing = openParent(outcome.target, parent);
        if (!outcome.missing) outcome.missing = platform::stateIn(*parent, outcome.target.name, state, !at);
    }
    return outcome;
}

}  // namespace fsnap
