// SPDX-License-Identifier: MIT
// Taking snapshots: of each name given, or of every watch-list entry with
// its progress line first; and init, which makes the watch list.
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/take.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

namespace fsnap::actions {
namespace {

// Takes one snapshot of the file name and, with --keep, thins its history;
// false when anything failed.
bool snapshotOne(const std::string& name, const Command& command) {
    const TakeOutcome outcome = takeAndKeep(name, {command.changed}, command.keep);
    if (outcome.refused) {
        report(refusedNameLine(name, outcome.refused));
        return false;
    }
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

}  // namespace

bool snapshot(const Command& command) {
    std::vector<std::string> names;
    bool ok = namesOf(command, names);
    const bool fromList = command.names.empty();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Progress goes out in one unbuffered write before the snapshot
        // starts, with the name as written; a reader that went away is no
        // reason to stop.
        if (fromList) platform::writeOut(progressLine(i, names[i]));
        ok = snapshotOne(names[i], command) && ok;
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
