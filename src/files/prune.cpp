// SPDX-License-Identifier: MIT
// Thinning a file's history by a keep policy.
#include "files/prune.hpp"

#include "files/errors.hpp"
#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"
#include "files/target.hpp"
#include "platform/clock.hpp"
#include "platform/file.hpp"

namespace fsnap {
namespace {

// A history as the policy's terms left it: its snapshot folder as this run
// read it, its snapshots, oldest first, and which of them the terms keep.
struct Chosen {
    const SnapshotFolder* folder = nullptr;
    std::vector<SnapshotInfo> snapshots;
    std::vector<bool> kept;
};

void choose(const SnapshotFolder& folder, const SnapshotTarget& target, const Policy& policy,
            const LocalReading& reading, Chosen& chosen) {
    chosen.folder = &folder;
    chosen.snapshots = snapshotsIn(folder, target, reading);
    std::vector<platform::LocalTime> times;
    times.reserve(chosen.snapshots.size());
    for (const auto& snapshot : chosen.snapshots) times.push_back(reading(secondsOf(snapshot.time)));
    chosen.kept = keptBy(policy, times);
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

// Removes the snapshots of a chosen history that are not kept, each from
// the snapshot folder this run opened, by its name: never through a link,
// whatever has changed on the way to it since.
void removeUnkept(const Chosen& chosen, const PruneOptions& options, PruneResult& result) {
    result.found = chosen.snapshots.size();
    const SnapshotFolder& folder = *chosen.folder;
    bool removedAny = false;
    for (std::size_t i = 0; i < chosen.snapshots.size(); ++i) {
        if (chosen.kept[i] || chosen.snapshots[i].path == options.spare) continue;
        PrunedSnapshot pruned{chosen.snapshots[i].path, {}};
        if (!options.dryRun) {
            pruned.error = platform::removeFileIn(folder.folder, chosen.snapshots[i].name);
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
}

// Whether the file of a history without snapshots is missing too: looked
// at, never opened, so a FIFO there is not waited on. A folder has no
// history of its own: its files' are pruned with --recursive, and saying
// nothing would pass for a thinned one.
std::error_code missingFile(const PruneOutcome& outcome) {
    if (outcome.result.found != 0 || outcome.error) return {};
    platform::SharedFolder parent;
    if (auto ec = openParent(outcome.target, parent)) return ec;
    platform::FileState state;
    if (auto ec = platform::stateIn(*parent, outcome.target.name, state, !outcome.target.at)) return ec;
    if (state.kind == platform::FileKind::directory) return Error::isFolder;
    return {};
}

}  // namespace

std::error_code pruneSnapshotsIn(const SnapshotFolder& folder, const SnapshotTarget& target,
                                 const Policy& policy, const PruneOptions& options, PruneResult& result,
                                 const LocalReading& reading) {
    result = {};
    Chosen chosen;
    choose(folder, target, policy, reading, chosen);
    if (policy.size) {
        std::vector<Chosen*> one{&chosen};
        weigh(*policy.size, options.spare, one);
    }
    removeUnkept(chosen, options, result);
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
    outcome.missing = missingFile(outcome);
    return outcome;
}

std::vector<PruneOutcome> pruneHistoriesOf(const std::vector<HistoryName>& names, const Policy& policy,
                                           const PruneOptions& options) {
    std::vector<PruneOutcome> outcomes(names.size());
    std::vector<SnapshotFolder> folders(names.size());
    std::vector<Chosen> chosen(names.size());
    std::vector<Chosen*> weighed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        PruneOutcome& outcome = outcomes[i];
        if ((outcome.refused = snapshotTargetOf(names[i].name, outcome.target))) continue;
        outcome.target.at = names[i].at;
        if ((outcome.error = readSnapshotFolder(outcome.target, folders[i]))) continue;
        choose(folders[i], outcome.target, policy, platform::localTimeAt, chosen[i]);
        weighed.push_back(&chosen[i]);
    }
    if (policy.size) weigh(*policy.size, options.spare, weighed);
    for (std::size_t i = 0; i < names.size(); ++i) {
        PruneOutcome& outcome = outcomes[i];
        if (outcome.refused) continue;
        if (!outcome.error) removeUnkept(chosen[i], options, outcome.result);
        outcome.missing = missingFile(outcome);
    }
    return outcomes;
}

}  // namespace fsnap
