// SPDX-License-Identifier: MIT
// --prune POLICY: thinning each file's history, and printing what went (or,
// with --dry-run, what would go).
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

// Prunes the history of the file name. A file without snapshots has
// nothing to prune; a name with neither file nor snapshots is a failure.
bool pruneOne(const std::string& name, const Command& command, const platform::SharedFolder& at) {
    const PruneOutcome outcome = pruneHistoryOf(name, command.prune, {command.dryRun, {}}, at);
    if (outcome.refused) {
        report(refusedNameLine(name, outcome.refused));
        return false;
    }
    bool ok = true;
    if (outcome.error) {
        report(snapshotFolderLine(outcome.target, outcome.error, "prune", name));
        ok = false;
    } else {
        ok = printPruned(outcome.target, outcome.result, command.dryRun);
    }
    if (outcome.missing) {
        report(nothingToPruneLine(name, outcome.missing));
        return false;
    }
    return ok;
}

}  // namespace

bool prune(const Command& command) {
    std::vector<Item> items;
    bool ok = itemsOf(command, items);
    for (const auto& item : items) ok = pruneOne(item.name, command, item.at) && ok;
    return ok;
}

}  // namespace fsnap::actions
