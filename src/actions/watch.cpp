// SPDX-License-Identifier: MIT
// --watch: runs until interrupted and snapshots each file, when it changed,
// once a save of it has settled. The watch service decides when; this says
// what a snapshot and a failure look like: the path of each snapshot made on
// a line of its own on standard output, each failure on standard error.
#include "files/watch.hpp"
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

namespace fsnap::actions {
namespace {

// Snapshots the file if its bytes differ from its newest snapshot, as
// --changed does, and with --keep thins its history, as a single run does.
// The path goes out in one write the moment the snapshot is made, so that a
// reader at the other end of a pipe sees it at once.
void snapshotIfChanged(const std::string& name, const SnapshotTarget& target, const Command& command) {
    const auto outcome = takeSnapshot(target, {.onlyIfChanged = true});
    switch (outcome.kind) {
        case SnapshotOutcome::Kind::made:
        case SnapshotOutcome::Kind::replaced:
            printed(outcome.path + "\n");
            break;
        case SnapshotOutcome::Kind::skipped:
            break;
        case SnapshotOutcome::Kind::failed:
            report(snapshotFailureLine(name, target, outcome.failure));
            return;
    }
    std::size_t found = 0;
    if (command.keep) pruneHistory(target, *command.keep, {false, outcome.path}, found);
}

std::string failureLine(const WatchFailure& failure) {
    using Kind = WatchFailure::Kind;
    switch (failure.kind) {
        case Kind::refused:
            return refusedNameLine(failure.name, failure.error);
        case Kind::cannotWatch:
            return messageLine(
                "cannot watch folder " + quoteName(failure.folder) + " for " + quoteName(failure.name),
                failure.error);
        case Kind::cannotReadList:
            return messageLine("cannot read watch list " + quoteName(failure.name), failure.error);
        case Kind::cannotWait:
            break;
    }
    return messageLine("cannot wait for changes", failure.error);
}

}  // namespace

bool watch(const Command& command) {
    WatchRequest request;
    request.names = command.names;
    request.fromWatchList = command.names.empty();
    request.watchList = watchList;
    request.settle = std::chrono::milliseconds(command.settleMilliseconds);
    WatchCallbacks callbacks;
    callbacks.snapshot = [&command](const std::string& name, const SnapshotTarget& target) {
        snapshotIfChanged(name, target, command);
    };
    callbacks.failed = [](const WatchFailure& failure) { report(failureLine(failure)); };
    return fsnap::watch(request, callbacks);
}

}  // namespace fsnap::actions
