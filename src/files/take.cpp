// SPDX-License-Identifier: MIT
// A snapshot, then --keep, written once for every action that takes one.
#include "files/take.hpp"

#include "files/history.hpp"

namespace fsnap {

void keepAfterSnapshot(TakeOutcome& outcome, const Snapshot& snapshot, const std::optional<Policy>& keep) {
    using Kind = SnapshotOutcome::Kind;
    if (!keep || outcome.snapshot.kind == Kind::failed || outcome.snapshot.kind == Kind::passedBy) return;
    outcome.pruned = true;
    outcome.pruneError = pruneSnapshotsIn(snapshot.folder(), outcome.target, *keep,
                                          {false, outcome.snapshot.path}, outcome.prune);
}

TakeOutcome takeAndKeep(const SnapshotTarget& target, const SnapshotOptions& options,
                        const std::optional<Policy>& keep) {
    TakeOutcome outcome;
    outcome.target = target;
    Snapshot snapshot(outcome.target, options);
    const auto settled = snapshot.compare();
    outcome.snapshot = settled ? *settled : snapshot.copy();
    keepAfterSnapshot(outcome, snapshot, keep);
    return outcome;
}

}  // namespace fsnap
