// SPDX-License-Identifier: MIT
// A file's history as --list shows it.
#include "files/list.hpp"

#include "files/file_data.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"
#include "files/target.hpp"
#include "files/when.hpp"
#include "platform/clock.hpp"
#include "platform/file.hpp"

namespace fsnap {
namespace {

// Opens target's file when it is a plain file; anything else is refused by
// what it is before it is opened. Inside a walked tree a link is not
// followed.
std::error_code openToCompare(const SnapshotFolder& folder, const SnapshotTarget& target,
                              platform::File& file, platform::FileState& state) {
    const bool followLink = !target.at;
    if (auto ec = platform::stateIn(*folder.parent, target.name, state, followLink)) return ec;
    if (auto ec = refuseNonFiles(state)) return ec;
    return openPlainFileIn(*folder.parent, target.name, followLink, file, state);
}

// The history of name, all of it or only its snapshot at moment; at is the
// folder that holds it when a walk has it open.
ListOutcome listed(std::string_view name, std::optional<std::int64_t> moment,
                   const platform::SharedFolder& at) {
    ListOutcome outcome;
    if ((outcome.refused = snapshotTargetOf(name, outcome.target))) return outcome;
    outcome.target.at = at;
    SnapshotFolder folder;
    if ((outcome.folderError = readSnapshotFolder(outcome.target, folder))) return outcome;
    std::vector<SnapshotInfo> snapshots = snapshotsIn(folder, outcome.target);
    outcome.found = snapshots.size();
    if (moment) {
        const auto when = snapshotAt(snapshots, *moment);
        snapshots = when ? std::vector<SnapshotInfo>{snapshots[*when]} : std::vector<SnapshotInfo>{};
    }
    platform::File file;
    platform::FileState state;
    // With no folder on the way to it, the file is not there either.
    outcome.fileError = folder.parent ? openToCompare(folder, outcome.target, file, state)
                                      : std::make_error_code(std::errc::no_such_file_or_directory);
    for (auto& snapshot : snapshots) {
        ListedSnapshot listed{std::move(snapshot), {}, false, {}};
        listed.taken = platform::localTimeAt(secondsOf(listed.info.time));
        if (!outcome.fileError && listed.info.size == state.size)
            listed.compareError = sameBytesIn(file, folder.folder, listed.info.name, listed.sameAsNow);
        outcome.snapshots.push_back(std::move(listed));
    }
    return outcome;
}

}  // namespace

ListOutcome listHistory(std::string_view name, const platform::SharedFolder& at) {
    return listed(name, std::nullopt, at);
}

ListOutcome listHistoryAt(std::string_view name, std::int64_t moment, const platform::SharedFolder& at) {
    return listed(name, moment, at);
}

}  // namespace fsnap
