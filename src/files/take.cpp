// SPDX-License-Identifier: MIT
// A snapshot, then --keep, written once for every action that takes one.
#include "files/take.hpp"

#include <utility>

#include "files/naming.hpp"

namespace fsnap {

namespace {

// The history thinned after a snapshot that did not fail, with keep.
void keepAfter(TakeOutcome& outcome, const std::optional<Policy>& keep) {
    if (outcome.snapshot.kind == SnapshotOutcome::Kind::failed || !keep) return;
    outcome.pruned = true;
    outcome.pruneError = pruneSnapshots(outcome.target, *keep, {false, outcome.snapshot.path}, outcome.prune);
}

}  // namespace

TakeOutcome takeAndKeep(const SnapshotTarget& target, const SnapshotOptions& options,
                        const std::optional<Policy>& keep) {
    TakeOutcome outcome;
    outcome.target = target;
    outcome.snapshot = takeSnapshot(target, options);
    keepAfter(outcome, keep);
    return outcome;
}

TakeOutcome keptAfter(const SnapshotTarget& target, const SnapshotOutcome& snapshot,
                      const std::optional<Policy>& keep) {
    TakeOutcome outcome;
    outcome.target = target;
    outcome.snapshot = snapshot;
    keepAfter(outcome, keep);
    return outcome;
}

TakeOutcome takeAndKeep(std::string_view name, const SnapshotOptions& options,
                        const std::optional<Policy>& keep) {
    TakeInSteps take(name, options, keep);
    take.copyNeeded();
    return take.finish();
}

TakeInSteps::TakeInSteps(std::string_view name, const SnapshotOptions& options, std::optional<Policy> keep)
    : options_(options), keep_(std::move(keep)) {
    outcome_.refused = snapshotTargetOf(name, outcome_.target);
}

bool TakeInSteps::copyNeeded() {
    if (outcome_.refused) return false;
    snapshot_.emplace(outcome_.target, options_);
    settled_ = snapshot_->compare();
    return !settled_;
}

TakeOutcome TakeInSteps::finish() {
    if (outcome_.refused) return outcome_;
    if (!snapshot_) copyNeeded();
    outcome_.snapshot = settled_ ? *settled_ : snapshot_->copy();
    snapshot_.reset();
    keepAfter(outcome_, keep_);
    return outcome_;
}

}  // namespace fsnap
