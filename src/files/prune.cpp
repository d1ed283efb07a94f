// SPDX-License-Identifier: MIT
// Thinning a file's history by a keep policy.
#include "files/prune.hpp"

#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"

namespace fsnap {
namespace {

// A history as the policy's terms left it: its snapshots, oldest first,
// and which of them the terms keep.
struct Chosen {
    std::vector<SnapshotInfo> snapshots;
    std::vector<bool> kept;
};

std::error_code choose(const SnapshotTarget& target, const Policy& policy, const LocalReading& reading,
                       Chosen& chosen) {
    if (auto ec = findSnapshots(target, chosen.snapshots, reading)) return ec;
    std::vector<platform::LocalTime> times;
    times.reserve(chosen.snapshots.size());
    for (const auto& snapshot : chosen.snapshots) times.push_back(reading(secondsOf(snapshot.time)));
    chosen.kept = keptBy(policy, times);
    return {};
}

// Weighs the histories together against size (keptWithinSize): the oldest
// kept snapshots across all of them go first; each history's newest and
// the spare one stay.
void weigh(std::uint64_t size, const std::string& spare, std::vector<Chosen*>& histories) {
    std::vector<WeighedSnapshot> weighed;
    for (const Chosen* history : histories)
        for (std::size_t i = 0; i < history->snapshots.size(); ++i) {
            const SnapshotInfo& snapshot = history->snapshots[i];
            weighed.push_back({snapshot.time, snapshot.size, bool(history->kept[i]),
                               i + 1 == history->snapshots.size() || snapshot.path == spare});
        }
    const std::vector<bool> kept = keptWithinSize(size, weighed);
    std::size_t at = 0;
    for (Chosen* history : histories)
        for (std::size_t i = 0; i < history->snapshots.size(); ++i) history->kept[i] = kept[at++];
}

// Removes the snapshots of a chosen history that are not kept.
void removeUnkept(const SnapshotTarget& target, const Chosen& chosen, const PruneOptions& options,
                  PruneResult& result) {
    result.found = chosen.snapshots.size();
    bool removedAny = false;
    for (std::size_t i = 0; i < chosen.snapshots.size(); ++i) {
        if (chosen.kept[i] || chosen.snapshots[i].path == options.spare) continue;
        PrunedSnapshot pruned{chosen.snapshots[i].path, {}};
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
}

// Whether the file of a history without snapshots is missing too. A folder
// has no history of its own: its files' are pruned with --recursive, and
// saying nothing would pass for a thinned one.
std::error_code missingFile(const PruneOutcome& outcome) {
    if (outcome.result.found != 0) return {};
    platform::FileState state;
    if (auto ec = platform::stateOfPath(outcome.target.source, state)) return ec;
    if (state.kind == platform::FileKind::directory) return Error::isFolder;
    return {};
}

}  // namespace

std::error_code pruneSnapshots(const SnapshotTarget& target, const Policy& policy,
                               const PruneOptions& options, PruneResult& result,
                               const LocalReading& reading) {
    result = {};
    Chosen chosen;
    if (auto ec = choose(target, policy, reading, chosen)) return ec;
    if (policy.size) {
        std::vector<Chosen*> one{&chosen};
        weigh(*policy.size, options.spare, one);
    }
    removeUnkept(target, chosen, options, result);
    return {};
}

PruneOutcome pruneHistoryOf(std::string_view name, const Policy& policy, const PruneOptions& options) {
    PruneOutcome outcome;
    if ((outcome.refused = snapshotTargetOf(name, outcome.target))) return outcome;
    outcome.error = pruneSnapshots(outcome.target, policy, options, outcome.result);
    outcome.missing = missingFile(outcome);
    return outcome;
}

std::vector<PruneOutcome> pruneHistoriesOf(const std::vector<std::string>& names, const Policy& policy,
                                           const PruneOptions& options) {
    std::vector<PruneOutcome> outcomes(names.size());
    std::vector<Chosen> chosen(names.size());
    std::vector<Chosen*> weighed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        PruneOutcome& outcome = outcomes[i];
        if ((outcome.refused = snapshotTargetOf(names[i], outcome.target))) continue;
        if ((outcome.error = choose(outcome.target, policy, platform::localTimeAt, chosen[i]))) continue;
        weighed.push_back(&chosen[i]);
    }
    if (policy.size) weigh(*policy.size, options.spare, weighed);
    for (std::size_t i = 0; i < names.size(); ++i) {
        PruneOutcome& outcome = outcomes[i];
        if (outcome.refused) continue;
        if (!outcome.error) removeUnkept(outcome.target, chosen[i], options, outcome.result);
        outcome.missing = missingFile(outcome);
    }
    return outcomes;
}

}  // namespace fsnap
