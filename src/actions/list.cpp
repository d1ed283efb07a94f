// SPDX-License-Identifier: MIT
// --list: each file's snapshots, oldest first, with the local date and time
// each was taken, its size, its path, and whether it holds the file's bytes;
// a heading before each file's when there are several.
#include "files/list.hpp"
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "messages.hpp"

namespace fsnap::actions {

bool list(const Command& command) {
    std::vector<std::string> names;
    bool ok = namesOf(command, names);
    const bool headed = names.size() > 1;
    bool first = true;
    for (const auto& name : names) {
        const ListOutcome outcome = listHistory(name);
        const std::string failures = listFailureLines(name, outcome);
        if (!failures.empty()) {
            report(failures);
            ok = false;
        }
        if (outcome.snapshots.empty()) continue;
        std::string out = historyLines(outcome.snapshots);
        if (headed) out.insert(0, (first ? "" : "\n") + name + ":\n");
        first = false;
        ok = shown(out) && ok;
    }
    return ok;
}

}  // namespace fsnap::actions
