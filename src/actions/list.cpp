// SPDX-License-Identifier: MIT
// --list: each file's snapshots, oldest first, with the local date and time
// each was taken, its size, its path, and whether it holds the file's bytes;
// a heading before each file's when there are several or a folder's, where
// the histories of deleted files are shown too.
#include <algorithm>

#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/list.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

// --list --at: each file's snapshot at the moment, one line each; a file
// not in the history then is named as such, except under a folder, which
// shows only what it held then.
bool listAt(const std::vector<Item>& items, std::int64_t moment) {
    bool ok = true;
    for (const auto& item : items) {
        const ListOutcome outcome = listHistoryAt(item.name, moment, item.at);
        const std::string failures = listFailureLines(item.name, outcome);
        if (!failures.empty()) {
            report(failures);
            ok = false;
        }
        if (outcome.refused || outcome.folderError || (outcome.found == 0 && outcome.fileError)) continue;
        if (!outcome.snapshots.empty()) {
            const bool deleted = outcome.fileError == std::errc::no_such_file_or_directory;
            ok = shown(historyLineAt(outcome.snapshots.front(), deleted)) && ok;
        } else if (!item.underFolder) {
            ok = shown(notInHistoryLine(item.name, moment, false)) && ok;
        }
    }
    return ok;
}

}  // namespace

bool list(const Command& command) {
    std::vector<Item> items;
    bool ok = itemsOf(command, items);
    if (!command.at.empty()) return listAt(items, command.at.front()) && ok;
    const bool headed = items.size() > 1 || std::any_of(items.begin(), items.end(),
                                                        [](const Item& item) { return item.underFolder; });
    bool first = true;
    for (const auto& item : items) {
        const std::string& name = item.name;
        const ListOutcome outcome = listHistory(name, item.at);
        const std::string failures = listFailureLines(name, outcome);
        if (!failures.empty()) {
            report(failures);
            ok = false;
        }
        if (outcome.snapshots.empty()) continue;
        std::string out = historyLines(outcome.snapshots);
        if (headed) out.insert(0, (first ? "" : "\n") + historyHeading(name, item.deleted));
        first = false;
        ok = shown(out) && ok;
    }
    return ok;
}

}  // namespace fsnap::actions
