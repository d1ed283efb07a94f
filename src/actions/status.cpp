// SPDX-License-Identifier: MIT
// --status: one line for each file that is not protected ("M", "?", "D"),
// nothing for one whose newest snapshot holds its bytes.
#include "files/status.hpp"
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "messages.hpp"

namespace fsnap::actions {

int status(const Command& command) {
    std::vector<Item> items;
    bool ok = itemsOf(command, items);
    bool unprotected = false;
    for (const auto& item : items) {
        // Under a folder, the history of a file that is gone needs no look.
        const StatusOutcome outcome =
            item.deleted ? StatusOutcome{StatusOutcome::Kind::deleted, {}, {}} : statusOf(item.name, item.at);
        if (outcome.kind == StatusOutcome::Kind::failed) {
            report(statusFailureLine(item.name, outcome.error));
            ok = false;
            continue;
        }
        if (outcome.kind == StatusOutcome::Kind::kept) continue;
        unprotected = true;
        ok = shown(statusLine(outcome.kind, item.name), 2) && ok;
    }
    if (!ok) return 2;
    return unprotected ? 1 : 0;
}

}  // namespace fsnap::actions
