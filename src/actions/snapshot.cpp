// SPDX-License-Identifier: MIT
// Taking snapshots: of each name given, or of every watch-list entry with
// its progress line first; and init, which makes the watch list.
#include <algorithm>

#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "actions/progress.hpp"
#include "files/batch.hpp"
#include "files/snapshot.hpp"
#include "files/take.hpp"
#include "files/watchlist.hpp"
#include "messages.hpp"
#include "platform/output.hpp"

namespace fsnap::actions {
namespace {

// A snapshot under way in the batch, or a name refused, reported once the
// batch is flushed.
struct Begun {
    std::string name;
    std::error_code refused;
    std::size_t place = 0;  // in the batch
};

// Prints the list mode's line, in one unbuffered write; a reader that went
// away is no reason to stop.
void showProgress(const std::string& progress) {
    if (progress.empty()) return;
    clearProgress();
    platform::writeOut(progress);
}

// Begins the snapshot of item in batch: compared, then captured. progress,
// the list mode's line for it, goes out before the copy; with --changed
// only when a copy is needed, so that a run that finds nothing changed
// prints nothing.
Begun begin(const Item& item, const Command& command, const std::string& progress, SnapshotBatch& batch) {
    Begun begun{item.name, {}, 0};
    if (!command.changed) showProgress(progress);
    SnapshotTarget target;
    if ((begun.refused = snapshotTargetOf(item.name, target))) return begun;
    target.at = item.at;
    // With --changed a snapshot adds to the history only: like --watch's, it
    // replaces none, so that a scheduled run in the same second as another
    // run's snapshot (a --watch beside it) never drops that version.
    begun.place = batch.add(target, {.onlyIfChanged = command.changed, .neverReplace = command.changed});
    if (!batch.toCopy(begun.place)) return begun;
    if (command.changed) showProgress(progress);
    batch.capture(begun.place);
    return begun;
}

// Reports how one snapshot and, with --keep, the thinning of its history
// ended; false when anything failed.
bool finish(const Begun& begun, const std::vector<TakeOutcome>& outcomes, Progress& running) {
    if (begun.refused) {
        running.fileDone(0);
        report(refusedNameLine(Refused::snapshot, begun.name, begun.refused));
        return false;
    }
    const TakeOutcome& outcome = outcomes.at(begun.place);
    running.fileDone(outcome.snapshot.bytes);
    if (outcome.snapshot.kind == SnapshotOutcome::Kind::failed) {
        report(snapshotFailureLine(begun.name, outcome.target, outcome.snapshot.failure));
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
    // The snapshots are taken in batches whose syncs are shared; each is
    // reported, in order, once its batch is durable. Standard output reads
    // as it does when they are taken one by one.
    SnapshotBatch batch;
    std::vector<Begun> begun;
    const auto flush = [&] {
        const std::vector<TakeOutcome> outcomes = batch.flush(command.keep);
        for (const auto& one : begun) ok = finish(one, outcomes, running) && ok;
        begun.clear();
    };
    for (const auto& item : items) {
        // A file that is gone has nothing to snapshot; --keep still thins
        // what is left of it, after the snapshots before it are reported.
        if (item.deleted) {
            if (!command.keep) continue;
            flush();
            ok = keepDeleted(item, *command.keep) && ok;
            continue;
        }
        begun.push_back(
            begin(item, command, fromList ? progressLine(item.entry, item.name) : std::string(), batch));
        // What --keep removes is printed after each file's progress line,
        // as ever: a batch of one then.
        if (batch.full() || command.keep) flush();
    }
    flush();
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
