// SPDX-License-Identifier: MIT
// A file as it was at a moment, compared.
#include "files/diff_at.hpp"

#include "files/file_data.hpp"
#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/when.hpp"
#include "platform/file.hpp"
#include "platform/path_parts.hpp"

namespace fsnap {

// Both moments are looked up in one listing of the snapshot folder, so they are judged against the
// same state of the history. A moment with no snapshot is an answer, told by kind, and not an
// error. When error is set, kind still has its default, neither, and means nothing, so callers
// look at error first.
DiffAtOutcome diffAt(std::string_view name, std::int64_t first, std::optional<std::int64_t> second,
                     const platform::SharedFolder& at) {
    using Kind = DiffAtOutcome::Kind;
    DiffAtOutcome outcome;
    if ((outcome.error = snapshotTargetOf(name, outcome.target))) return outcome;
    outcome.target.at = at;
    SnapshotFolder folder;
    if ((outcome.error = readSnapshotFolder(outcome.target, folder))) return outcome;
    const std::vector<SnapshotInfo> snapshots = snapshotsIn(folder, outcome.target);
    const auto then = snapshotAt(snapshots, first);
    bool later = false;
    std::optional<std::size_t> laterSnapshot;
    if (second) {
        laterSnapshot = snapshotAt(snapshots, *second);
        later = laterSnapshot.has_value();
    } else {
        // The file now: a plain file, or gone with a history.
        platform::FileState state;
        auto ec = stateOfFile(outcome.target, state);
        // later is settled before the next line may clear ec: a file that is gone but has
        // snapshots ends with later false and no error, which gives onlyFirst or neither. A
        // missing file without snapshots keeps its error.
        later = !ec;
        if (ec == std::errc::no_such_file_or_directory && !snapshots.empty()) ec = {};
        // The kind is checked only when state was filled in; for a missing file it holds nothing
        // to judge.
        if (!ec && later) ec = refuseNonFiles(state);
        if ((outcome.error = ec)) return outcome;
    }
    if (!then) {
        outcome.kind = later ? Kind::onlySecond : Kind::neither;
        return outcome;
    }
    if (!later) {
        outcome.kind = Kind::onlyFirst;
        return outcome;
    }
    outcome.kind = Kind::compared;
    const std::string& path = snapshots[*then].path;
    if (!second) {
        outcome.diff = diffWithSnapshot(outcome.target, platform::splitPath(path).last, name);
    } else if (*laterSnapshot == *then) {
        // Both moments chose the same snapshot, so nothing is read, and the diff's snapshot, label
        // and text stay empty.
        outcome.diff.kind = DiffOutcome::Kind::same;
    } else {
        outcome.diff = diffSnapshots(folder, snapshots[*then], snapshots[*laterSnapshot]);
    }
    // Set for all three branches, as the one just above fills in neither; name replaces any file
    // name the comparison set.
    outcome.diff.file = std::string(name);
    outcome.diff.folder = outcome.target.folder;
    return outcome;
}

}  // namespace fsnap
