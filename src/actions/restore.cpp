// SPDX-License-Identifier: MIT
// --restore: each snapshot put back in place of its file, in order, with
// one line that says what the file holds now and where what it held is kept.
#include "files/restore.hpp"
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/naming.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

using Before = RestoreOutcome::Before;

// The line that reports a restore that did not fail.
std::string outcomeLine(const SnapshotArgument& snapshot, const RestoreOutcome& outcome) {
    if (outcome.kind == RestoreOutcome::Kind::unchanged)
        return snapshot.file + " already holds " + outcome.snapshot + "; nothing changed\n";
    std::string line = "restored " + snapshot.file + " from " + outcome.snapshot + "; ";
    switch (outcome.before) {
        case Before::keptNow:
            line += "what it held is kept in " + outcome.keptIn;
            break;
        case Before::keptAlready:
            line += "what it held was already kept in " + outcome.keptIn;
            break;
        case Before::absent:
            line += "it did not exist";
            break;
    }
    return line + "\n";
}

// Restores the snapshot at the path argument; false when it failed.
bool restoreOne(const std::string& argument) {
    SnapshotArgument snapshot;
    if (auto ec = snapshotArgumentOf(argument, snapshot)) {
        report(restoreFailureLine(argument, snapshot, {RestoreFailure::Step::notSnapshot, ec, {}}));
        return false;
    }
    const RestoreOutcome outcome = restoreSnapshot(snapshot.target, snapshot.fileName);
    if (outcome.kind == RestoreOutcome::Kind::failed) {
        report(restoreFailureLine(argument, snapshot, outcome.failure));
        return false;
    }
    return printed(outcomeLine(snapshot, outcome));
}

}  // namespace

bool restore(const Command& command) {
    bool ok = true;
    for (const auto& argument : command.names) ok = restoreOne(argument) && ok;
    return ok;
}

}  // namespace fsnap::actions
