// SPDX-License-Identifier: MIT
// --restore: each snapshot put back in place of its file, in order, with
// one line that says what the file holds now and where what it held is kept.
#include "files/restore.hpp"
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "actions/progress.hpp"
#include "files/restore_at.hpp"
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

// Puts one file back as it was at moment; false when it failed.
bool restoreOneAt(const Item& item, std::int64_t moment, bool dryRun) {
    using Kind = RestoreAtOutcome::Kind;
    const std::string& name = item.name;
    const RestoreAtOutcome outcome = restoreAt(name, moment, dryRun, item.at);
    switch (outcome.kind) {
        case Kind::notInHistory:
            return printed(notInHistoryLine(name, moment, true));
        case Kind::unchanged:
            return true;
        case Kind::wouldRestore:
            return printed(wouldRestoreLine(name, outcome.snapshotPath));
        case Kind::restored:
            return printed(restoredLine(outcome.restore));
        case Kind::failed:
            break;
    }
    if (outcome.error)
        report(restoreAtFailureLine(name, outcome.error));
    else
        report(restoreFailureLine(outcome.snapshotPath, outcome.snapshot, outcome.restore.failure));
    return false;
}

}  // namespace

bool restore(const Command& command) {
    if (!command.at.empty()) {
        std::vector<Item> items;
        bool ok = itemsOf(command, items);
        Progress running(items.size());
        for (const auto& item : items) {
            ok = restoreOneAt(item, command.at.front(), command.dryRun) && ok;
            running.fileDone();
        }
        return ok;
    }
    bool ok = true;
    Progress running(command.names.size());
    for (const auto& argument : command.names) {
        ok = restoreOne(argument) && ok;
        running.fileDone();
    }
    return ok;
}

}  // namespace fsnap::actions
