// SPDX-License-Identifier: MIT
// --restore: each snapshot put back in place of its file, in order, with
// one line that says what the file holds now and where what it held is kept.
#include "files/restore.hpp"
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "actions/progress.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

// Restores the snapshot at the path argument; false when it failed.
bool restoreOne(const std::string& argument) {
    const RestoreOutcome outcome = restoreNamed(argument);
    if (outcome.kind == RestoreOutcome::Kind::failed) {
        report(restoreFailureLine(argument, outcome.argument, outcome.failure));
        return false;
    }
    return printed(restoredLine(outcome));
}

}  // namespace

bool restore(const Command& command) {
    bool ok = true;
    Progress running(command.names.size());
    for (const auto& argument : command.names) {
        ok = restoreOne(argument) && ok;
        running.fileDone();
    }
    return ok;
}

}  // namespace fsnap::actions
