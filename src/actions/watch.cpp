// SPDX-License-Identifier: MIT
// --watch: runs until interrupted and snapshots each file, when it changed,
// once a save of it has settled. The watch service decides when; this says
// what a snapshot and a failure look like: the path of each snapshot made on
// a line of its own on standard output, each failure on standard error.
#include "files/watch.hpp"
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/snapshot.hpp"
#include "files/take.hpp"
#include "files/target.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

// Tells what became of a version: the path goes out in one write the moment
// the snapshot is made, so that a reader at the other end of a pipe sees it
// at once; with --keep, what the thinning removed follows.
void tell(const std::string& name, const TakeOutcome& outcome) {
    const SnapshotTarget& target = outcome.target;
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
    request.ignore = ignoreSettingsOf(command);
    request.settle = std::chrono::milliseconds(command.settleMilliseconds);
    WatchCallbacks callbacks;
    request.keep = command.keep;
    callbacks.snapshotted = tell;
    callbacks.failed = [](const WatchFailure& failure) { report(watchFailureLine(failure)); };
    return fsnap::watch(request, callbacks);
}

}  // namespace fsnap::actions
