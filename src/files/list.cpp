// SPDX-License-Identifier: MIT
// A file's history as --list shows it.
#include "files/list.hpp"

#include "files/file_data.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"
#include "files/when.hpp"

namespace fsnap {
namespace {

// Opens the plain file at path; anything else is refused by what it is
// before it is opened.
std::error_code openToCompare(const std::string& path, platform::File& file, platform::FileState& state) {
    if (auto ec = platform::stateOfPath(path, state)) return ec;
    if (auto ec = refuseNonFiles(state)) return ec;
    return openPlainFile(path, file, state);
}

// The history of name, all of it or only its snapshot at moment.
ListOutcome listed(std::string_view name, std::optional<std::int64_t> moment) {
    ListOutcome outcome;
    if ((outcome.refused = snapshotTargetOf(name, outcome.target))) return outcome;
    std::vector<SnapshotInfo> snapshots;
    if ((outcome.folderError = findSnapshots(outcome.target, snapshots))) return outcome;
    outcome.found = snapshots.size();
    if (moment) {
        const auto at = snapshotAt(snapshots, *moment);
        snapshots = at ? std::vector<SnapshotInfo>{snapshots[*at]} : std::vector<SnapshotInfo>{};
    }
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

}  // namespace

ListOutcome listHistory(std::string_view name) { return listed(name, std::nullopt); }

ListOutcome listHistoryAt(std::string_view name, std::int64_t moment) { return listed(name, moment); }

}  // namespace fsnap
