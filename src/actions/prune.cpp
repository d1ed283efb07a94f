// SPDX-License-Identifier: MIT
// --prune POLICY: thinning each file's history, and printing what went (or,
// with --dry-run, what would go); shared with --keep, which thins after
// each snapshot.
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

namespace fsnap::actions {
namespace {

// Prunes the history of the file name. A file without snapshots has
// nothing to prune; a name with neither file nor snapshots is a failure.
bool pruneOne(const std::string& name, const Command& command) {
    SnapshotTarget target;
    if (!targetOf(name, target)) return false;
    std::size_t found = 0;
    const bool ok = pruneHistory(target, command.prune, {command.dryRun, {}}, found);
    if (found > 0) return ok;
    platform::FileState state;
    if (auto ec = platform::stateOfPath(target.source, state)) {
        report(messageLine("cannot prune " + quoteName(name), ec));
        return false;
    }
    return ok;
}

}  // namespace

bool pruneHistory(const SnapshotTarget& target, const Policy& policy, const PruneOptions& options,
                  std::size_t& found) {
    PruneResult result;
    auto ec = pruneSnapshots(target, policy, options, result);
    found = result.found;
    if (ec) {
        report(messageLine("cannot read snapshot folder " + quoteName(target.folder), ec));
        return false;
    }
    // The paths as --list shows them, all in one write.
    const std::string verb = options.dryRun ? "would remove " : "removed ";
    std::string out;
    std::string failures;
    for (const auto& pruned : result.removed) {
        if (pruned.error)
            failures += messageLine("cannot remove snapshot " + quoteName(pruned.path), pruned.error);
        else
            out += verb + pruned.path + "\n";
    }
    if (result.sync)
        failures += messageLine("cannot sync snapshot folder " + quoteName(target.folder), result.sync);
    bool ok = out.empty() || printed(out);
    if (!failures.empty()) {
        report(failures);
        ok = false;
    }
    return ok;
}

bool prune(const Command& command) {
    std::vector<std::string> names;
    bool ok = namesOf(command, names);
    for (const auto& name : names) ok = pruneOne(name, command) && ok;
    return ok;
}

}  // namespace fsnap::actions
