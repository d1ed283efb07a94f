// SPDX-License-Identifier: MIT
// A snapshot, then --keep, written once for every action that takes one.
#include "files/take.hpp"

#include "files/naming.hpp"

namespace fsnap {

TakeOutcome takeAndKeep(const SnapshotTarget& target, const SnapshotOptions& options,
                        const std::optional<Policy>& keep) {
    TakeOutcome outcome;
    outcome.target = target;
    outcome.snapshot = takeSnapshot(target, options);
    if (outcome.snapshot.kind == SnapshotOutcome::Kind::failed || !keep) return outcome;
    outcome.pruned = true;
    outcome.pruneError = pruneSnapshots(target, *keep, {false, outcome.snapshot.path}, outcome.prune);
    return outcome;
}

TakeOutcome takeAndKeep(std::string_view name, const SnapshotOptions& options,
                        const std::optional<Policy>& keep) {
    SnapshotTarget target;
    if (auto ec = snapshotTargetOf(name, target)) {
        TakeOutcome outcome;
        outcome.refused = ec;
        return outcome;
    }
    return takeAndKeep(target, options, keep);
}

}  // namespace fsnap
