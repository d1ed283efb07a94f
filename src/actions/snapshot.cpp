// SPDX-License-Identifier: MIT
// Taking snapshots: of each name given, or of every watch-list entry with
// its progress line first; and init, which makes the watch list.
#include <algorithm>

#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "actions/progress.hpp"
#include "files/snapshot.hpp"
#include "files/take.hpp"
#include "files/watchlist.hpp"
#include "messages.hpp"
#include "platform/output.hpp"

namespace fsnap::actions {
namespace {

// Takes one snapshot of the file name and, with --keep, thins its history;
// false when anything failed. progress is the list mode's line for it,
// printed before the copy; with --changed only when a copy is needed, so
// that a run that finds nothing changed prints nothing.
bool snapshotOne(const Item& item, const Command& command, const std::string& progress, Progress& running) {
    const std::string& name = item.name;
    // Progress goes out in one unbuffered write before the copy starts, with
    // the name as written; a reader that went away is no reason to stop.
    const auto showProgress = [&] {
        if (progress.empty()) return;
        clearProgress();
        platform::writeOut(progress);
    };
    if (!command.changed) showProgress();
    TakeOutcome outcome;
    if ((outcome.refused = snapshotTargetOf(name, outcome.target))) {
        running.fileDone(0);
        report(refusedNameLine(Refused::snapshot, name, outcome.refused));
        return false;
    }
    outcome.target.at = item.at;
    // With --changed a snapshot adds to the history only: like --watch's, it
    // replaces none, so that a scheduled run in the same second as another
    // run's snapshot (a --watch beside it) never drops that version.
    const SnapshotOptions options{.onlyIfChanged = command.changed, .neverReplace = command.changed};
    Snapshot snapshot(outcome.target, options);
    const auto settled = snapshot.compare();
    if (!settled && command.changed) showProgress();
    outcome.snapshot = settled ? *settled : snapshot.copy();
    keepAfterSnapshot(outcome, snapshot, command.keep);
    running.fileDone(outcome.snapshot.bytes);
    if (outcome.snapshot.kind == SnapshotOutcome::Kind::failed) {
        report(snapshotFailureLine(name, outcome.target, outcome.snapshot.failure));
        return false;
    }
    if (!outcome.pruned) return true;
    if (outcome.pruneError) {
        report(snapshotFolderLine(outcome.target, outcome.pruneError));
        return false;
    }
    return printPruned(outcome.target, outcome.prune, false);
}

// Thins the history of a file that is gone by --keep's policy; false when
// anything failed.
bool keepDeleted(const Item& item, const Policy& keep) {
    const std::string& name = item.name;
    const PruneOutcome outcome = pruneHistoryOf(name, keep, {}, item.at);
    if (outcome.refused) {
        report(refusedNameLine(Refused::snapshot, name, outcome.refused));
        return false;
    }
    if (outcome.error) {
        report(snapshotFolderLine(outcome.target, outcome.error, "prune", name));
        return false;
    }
    return printPruned(outcome.target, outcome.result, false);
}

}  // namespace

bool snapshot(const Command& command) {
    std::vector<Item> items;
    bool ok = itemsOf(command, items);
    const bool fromList = command.names.empty();
    Progress running(static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [](const Item& item) { return !item.deleted; })));
    for (const auto& item : items) {
        // A file that is gone has nothing to snapshot; --keep still thins
        // what is left of it.
        if (item.deleted) {
            if (command.keep) ok = keepDeleted(item, *command.keep) && ok;
            continue;
        }
        ok = snapshotOne(item, command, fromList ? progressLine(item.entry, item.name) : std::string(),
                         running) &&
             ok;
    }
    return ok;
}

bool init() {
    if (auto ec = writeLines({}, watchList)) {
        report(watchListWriteLine(watchList, ec));
        return false;
    }
    return true;
}

}  // namespace fsnap::actions
