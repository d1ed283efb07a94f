// SPDX-License-Identifier: MIT
// A file's history as --list shows it.
#include "files/list.hpp"

#include "files/file_data.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"

namespace fsnap {
namespace {

// Opens the plain file at path; anything else is refused by what it is
// before it is opened.
std::error_code openToCompare(const std::string& path, platform::File& file, platform::FileState& state) {
    if (auto ec = platform::stateOfPath(path, state)) return ec;
    if (auto ec = refuseNonFiles(state)) return ec;
    return openPlainFile(path, file, state);
}

}  // namespace

ListOutcome listHistory(std::string_view name) {
    ListOutcome outcome;
    if ((outcome.refused = snapshotTargetOf(name, outcome.target))) return outcome;
    std::vector<SnapshotInfo> snapshots;
    if ((outcome.folderError = findSnapshots(outcome.target, snapshots))) return outcome;
    platform::File file;
    platform::FileState state;
    outcome.fileError = openToCompare(outcome.target.source, file, state);
    for (auto& snapshot : snapshots) {
        ListedSnapshot listed{std::move(snapshot), {}, false, {}};
        listed.taken = platform::localTimeAt(secondsOf(listed.info.time));
        if (!outcome.fileError && listed.info.size == state.size)
            listed.compareError = sameBytesAs(file, listed.info.path, listed.sameAsNow);
        outcome.snapshots.push_back(std::move(listed));
    }
    return outcome;
}

}  // namespace fsnap
