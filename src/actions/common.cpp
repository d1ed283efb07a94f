// SPDX-License-Identifier: MIT
// What the actions share: the default names and the output streams.
#include "actions/common.hpp"

#include "actions/progress.hpp"
#include "files/target.hpp"
#include "files/tree.hpp"
#include "files/watchlist.hpp"
#include "messages.hpp"
#include "platform/output.hpp"

namespace fsnap::actions {

// Clears the progress display before writing, as both output functions below do, so the message
// does not run into a half-drawn progress line.
void report(const std::string& lines) {
    clearProgress();
    platform::writeErr(lines);
}

bool printed(std::string_view text) {
    clearProgress();
    if (auto ec = platform::writeOut(text)) {
        // Counts as success, so a closed pipe does not turn finished work into a failure for the
        // caller.
        if (platform::readerGone(ec)) return true;
        report(outputFailureLine(ec));
        return false;
    }
    return true;
}

bool shown(std::string_view text, int goneStatus) {
    clearProgress();
    if (auto ec = platform::writeOut(text)) {
        // Does not come back, so the failure report below is reached only for other write errors.
        if (platform::readerGone(ec)) platform::endForGoneReader(goneStatus);
        report(outputFailureLine(ec));
        return false;
    }
    return true;
}

bool namesOf(const Command& command, std::vector<std::string>& names) {
    if (!command.names.empty()) {
        names = command.names;
        return true;
    }
    std::error_code readError;
    // Assigned before the error is checked, so a caller that goes on after false still has the
    // lines read so far.
    names = readLines(watchList, readError);
    if (readError) {
        report(watchListReadLine(watchList, readError));
        return false;
    }
    return true;
}

IgnoreSettings ignoreSettingsOf(const Command& command) { return {!command.noIgnore, command.excludes}; }

bool itemsOf(const Command& command, std::vector<Item>& items) {
    std::vector<std::string> names;
    // A false here does not end the function: the names that were read are still expanded, and the
    // failure shows only in the result.
    bool ok = namesOf(command, names);
    const bool fromList = command.names.empty();
    items.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!standsForFolder(names[i], command.recursive, fromList)) {
            // The index ties items to their name: for a file followed by a folder holding two
            // files, the entries are 0, 1, 1.
            items.push_back({i, names[i], false, false, {}});
            continue;
        }
        Tree tree = walkTree(names[i], ignoreSettingsOf(command));
        // Unreadable folders do not discard the tree; the entries that were found are still added
        // below.
        for (const auto& failure : tree.failures) {
            report(failure.ignoreFile ? ignoreFileReadLine(failure.folder, failure.error)
                                      : folderReadLine(failure.folder, failure.error));
            ok = false;
        }
        for (auto& entry : tree.entries)
            items.push_back({i, std::move(entry.path), true, entry.deleted, std::move(entry.at)});
    }
    return ok;
}

bool printPruned(const SnapshotTarget& target, const PruneResult& result, bool dryRun) {
    std::string failures;
    // All in one write.
    const std::string out = prunedLines(target, result, dryRun, failures);
    // prunedLines has already filled failures here, so they are reported even when printing the
    // removals fails.
    bool ok = out.empty() || printed(out);
    if (!failures.empty()) {
        report(failures);
        ok = false;
    }
    return ok;
}

}  // namespace fsnap::actions
