// SPDX-License-Identifier: MIT
#include "files/prune.hpp"

#include "files/history.hpp"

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
            removedAny = removedAny || !pruned.error;
        }
        result.removed.push_back(std::move(pruned));
    }
    if (removedAny) result.sync = platform::syncDirectory(target.folder);
    return {};
}

}  // namespace fsnap
