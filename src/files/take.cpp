// SPDX-License-Identifier: MIT
// A snapshot, then --keep, written once for every action that takes one.
#include "files/take.hpp"

#include "files/history.hpp"
#include "files/snapshot.hpp"

namespace fsnap {

namespace {

// Whether the history is thinned after the snapshot's outcome.
bool thinned(const TakeOutcome& outcome, const std::optional<Policy>& keep) {
    using Kind = SnapshotOutcome::Kind;
    return keep && outcome.snapshot.kind != Kind::failed && outcome.snapshot.kind != Kind::passedBy;
}

}  // namespace

void keepAfterSnapshot(TakeOutcome& outcome, const Snapshot& snapshot, const std::optional<Policy>& keep) {
    if (!thinned(outcome, keep)) return;
    outcome.pruned = true;
    outcome.pruneError = pruneSnapshotsIn(snapshot.folder(), outcome.target, *keep,
                                          {false, outcome.snapshot.path}, outcome.prune);
}

void keepAfterSnapshot(TakeOutcome& outcome, const std::optional<Policy>& keep) {
    if (!thinned(outcome, keep)) return;
    outcome.pruned = true;
    outcome.pruneError = pruneSnapshots(outcome.target, *keep, {false, outcome.snapshot.path}, outcome.prune);
}

}  // namespace fsnap
