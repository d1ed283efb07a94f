// SPDX-License-Identifier: MIT
// Thinning a file's history by a keep policy.
#include "files/prune.hpp"

#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"

namespace fsnap {

std::error_code pruneSnapshots(const SnapshotTarget& target, const Policy& policy,
                               const PruneOptions& options, PruneResult& result,
                               const LocalReading& reading) {
    result = {};
    std::vector<SnapshotInfo> snapshots;
    if (auto ec = findSnapshots(target, snapshots, reading)) return ec;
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
            pruned.error = platform::removeFile(pruned.path);
            // Another run pruning the same history removed it first: it is
            // gone, as asked.
            if (pruned.error == std::errc::no_such_file_or_directory) pruned.error = {};
            removedAny = removedAny || !pruned.error;
        }
        result.removed.push_back(std::move(pruned));
    }
    if (removedAny) {
        platform::removeStalePendingFiles(target.folder);
        result.sync = platform::syncDirectory(target.folder);
    }
    return {};
}

PruneOutcome pruneHistoryOf(std::string_view name, const Policy& policy, const PruneOptions& options) {
    PruneOutcome outcome;
    if ((outcome.refused = snapshotTargetOf(name, outcome.target))) return outcome;
    outcome.error = pruneSnapshots(outcome.target, policy, options, outcome.result);
    if (outcome.result.found == 0) {
        platform::FileState state;
        outcome.missing = platform::stateOfPath(outcome.target.source, state);
        // A folder has no history of its own: its files' are pruned with
        // --recursive, and saying nothing would pass for a thinned one.
        if (!outcome.missing && state.kind == platform::FileKind::directory)
            outcome.missing = Error::isFolder;
    }
    return outcome;
}

}  // namespace fsnap
