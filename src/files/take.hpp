// SPDX-License-Identifier: MIT
// A snapshot, then --keep: one snapshot of a file and, with a keep policy,
// the thinning of its history, which never follows a failed snapshot and
// never removes the snapshot that now holds the file's bytes. Taking
// snapshots and --watch both take them so.
#pragma once

#include <optional>
#include <system_error>

#include "files/policy.hpp"
#include "files/prune.hpp"
#include "files/snapshot.hpp"
#include "files/target.hpp"

namespace fsnap {

struct TakeOutcome {
    SnapshotTarget target;
    // Why the name names no file (snapshotTargetOf): then nothing was tried.
    std::error_code refused;
    SnapshotOutcome snapshot;
    // Whether the history was thinned; then pruneError says why the
    // snapshots could not be listed, or prune says what went.
    bool pruned = false;
    std::error_code pruneError;
    PruneResult prune;
};

// After snapshot has ended in outcome.snapshot: when it did not fail and
// keep is given, removes the snapshots keep does not keep, sparing the one
// that holds the file's bytes now, from the snapshot folder as the snapshot
// listed it.
void keepAfterSnapshot(TakeOutcome& outcome, const Snapshot& snapshot, const std::optional<Policy>& keep);

// The same with the snapshot folder read afresh: for --watch, whose
// captures wait for their names while others are named before them.
void keepAfterSnapshot(TakeOutcome& outcome, const std::optional<Policy>& keep);

}  // namespace fsnap
