// SPDX-License-Identifier: MIT
// --prune POLICY: thinning each file's history, and printing what went (or,
// with --dry-run, what would go).
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "actions/progress.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

// Reports how the prune of the file name ended. A file without snapshots
// has nothing to prune; a name with neither file nor snapshots is a
// failure.
bool reportPruned(const std::string& name, const PruneOutcome& outcome, const Command& command) {
    if (outcome.refused) {
        report(refusedNameLine(Refused::prune, name, outcome.refused));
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
    Progress running(items.size());
    // The files that one name given stands for are weighed together against
    // the policy's size.
    for (std::size_t first = 0; first < items.size();) {
        std::size_t end = first + 1;
        while (end < items.size() && items[end].entry == items[first].entry) ++end;
        std::vector<HistoryName> names;
        for (std::size_t i = first; i < end; ++i) names.push_back({items[i].name, items[i].at});
        const auto outcomes = pruneHistoriesOf(names, command.prune, {command.dryRun, {}});
        for (std::size_t i = 0; i < names.size(); ++i) {
            ok = reportPruned(names[i].name, outcomes[i], command) && ok;
            running.fileDone();
        }
        first = end;
    }
    return ok;
}

}  // namespace fsnap::actions
