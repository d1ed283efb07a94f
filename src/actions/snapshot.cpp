// SPDX-License-Identifier: MIT
// Taking snapshots: of each name given, or of every watch-list entry with
// its progress line first.
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

namespace fsnap::actions {
namespace {

// Takes one snapshot of the file name and, with --keep, thins its history
// (never after a failed snapshot, and never removing the snapshot that now
// holds the file's bytes); false when anything failed.
bool snapshotOne(const std::string& name, const Command& command) {
    SnapshotTarget target;
    if (!targetOf(name, target)) return false;
    const auto outcome = takeSnapshot(target, {command.changed});
    if (outcome.kind == SnapshotOutcome::Kind::failed) {
        report(snapshotFailureLine(name, target, outcome.failure));
        return false;
    }
    if (!command.keep) return true;
    std::size_t found = 0;
    return pruneHistory(target, *command.keep, {false, outcome.path}, found);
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
        if (fromList) platform::writeOut(std::to_string(i) + " " + names[i] + "\n");
        ok = snapshotOne(names[i], command) && ok;
    }
    return ok;
}

bool init() {
    if (auto ec = writeLines({}, watchList)) {
        report(messageLine("cannot write watch list " + quoteName(watchList), ec));
        return false;
    }
    return true;
}

}  // namespace fsnap::actions
