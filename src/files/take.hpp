// SPDX-License-Identifier: MIT
// A snapshot, then --keep: one snapshot of a file and, with a keep policy,
// the thinning of its history, which never follows a failed snapshot and
// never removes the snapshot that now holds the file's bytes. Taking
// snapshots and --watch both take them so.
#pragma once

#include <optional>
#include <string_view>
#include <system_error>

#include "files/files.hpp"
#include "files/policy.hpp"
#include "files/prune.hpp"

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

// Takes the snapshot of target (takeSnapshot with options) and, when it did
// not fail and keep is given, removes the snapshots keep does not keep,
// sparing the one that holds the file's bytes now.
TakeOutcome takeAndKeep(const SnapshotTarget& target, const SnapshotOptions& options,
                        const std::optional<Policy>& keep);

// The outcome of a snapshot of target taken step by step (as --watch takes
// them), with its history thinned as takeAndKeep thins it.
TakeOutcome keptAfter(const SnapshotTarget& target, const SnapshotOutcome& snapshot,
                      const std::optional<Policy>& keep);

// The same for the file that name (as given) names.
TakeOutcome takeAndKeep(std::string_view name, const SnapshotOptions& options,
                        const std::optional<Policy>& keep);

// takeAndKeep of a name in two steps, for a caller that prints between the
// comparison and the copy: copyNeeded says whether a snapshot is to be
// copied now (false when the name was refused, or the comparison found the
// newest snapshot holding the file's bytes, or failed); finish copies it
// when so and thins the history.
class TakeInSteps {
public:
    TakeInSteps(std::string_view name, const SnapshotOptions& options, std::optional<Policy> keep);
    TakeInSteps(const TakeInSteps&) = delete;
    TakeInSteps& operator=(const TakeInSteps&) = delete;

    bool copyNeeded();
    TakeOutcome finish();

private:
    TakeOutcome outcome_;
    SnapshotOptions options_;
    std::optional<Policy> keep_;
    std::optional<SnapshotInSteps> snapshot_;
    std::optional<SnapshotOutcome> settled_;
};

}  // namespace fsnap
