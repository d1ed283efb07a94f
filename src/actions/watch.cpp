// SPDX-License-Identifier: MIT
// --watch: runs until interrupted and snapshots each file, when it changed,
// once a save of it has settled. The watch service decides when; this says
// what a snapshot and a failure look like: the path of each snapshot made on
// a line of its own on standard output, each failure on standard error.
#include "files/watch.hpp"
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/take.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

// Snapshots the file if its bytes differ from its newest snapshot, as
// --changed does, and with --keep thins its history, as a single run does.
// The path goes out in one write the moment the snapshot is made, so that a
// reader at the other end of a pipe sees it at once.
void snapshotIfChanged(const std::string& name, const SnapshotTarget& target, const Command& command) {
    // Two saves that settle within one second are two versions: the second
    // never replaces the first, it takes the next free second.
    const TakeOutcome outcome =
        takeAndKeep(target, {.onlyIfChanged = true, .neverReplace = true}, command.keep);
    switch (outcome.snapshot.kind) {
        case SnapshotOutcome::Kind::made:
        case SnapshotOutcome::Kind::replaced:
            printed(snapshotMadeLine(outcome.snapshot.path));
            break;
        case SnapshotOutcome::Kind::skipped:
        case SnapshotOutcome::Kind::passedBy:
            break;
        case SnapshotOutcome::Kind::failed:
            report(snapshotFailureLine(name, target, outcome.snapshot.failure));
            return;
    }
    if (!outcome.pruned) return;
    if (outcome.pruneError)
        report(snapshotFolderLine(target, outcome.pruneError));
    else
        printPruned(target, outcome.prune, false);
}

}  // namespace

bool watch(const Command& command) {
    WatchRequest request;
    request.names = command.names;
    request.fromWatchList = command.names.empty();
    request.watchList = watchList;
    request.recursive = command.recursive;
    request.settle = std::chrono::milliseconds(command.settleMilliseconds);
    WatchCallbacks callbacks;
    callbacks.snapshot = [&command](const std::string& name, const SnapshotTarget& target) {
        snapshotIfChanged(name, target, command);
    };
    callbacks.failed = [](const WatchFailure& failure) { report(watchFailureLine(failure)); };
    return fsnap::watch(request, callbacks);
}

}  // namespace fsnap::actions
