// SPDX-License-Identifier: MIT
// A file put back as it was at a moment.
#include "files/restore_at.hpp"

#include "files/file_data.hpp"
#include "files/history.hpp"
#include "files/target.hpp"
#include "files/when.hpp"
#include "platform/file.hpp"
#include "platform/path_parts.hpp"

namespace fsnap {
namespace {

using Kind = RestoreAtOutcome::Kind;

// Whether target's file holds the snapshot's bytes (both read through the
// folders that hold them); a file that is gone holds none.
std::error_code holdsAlready(const SnapshotTarget& target, const SnapshotFolder& folder,
                             const SnapshotInfo& snapshot, bool& same) {
    // Set before the early returns, so a missing file or a differing size comes back as success
    // with same false, which a dry run reports as wouldRestore.
    same = false;
    platform::File file;
    platform::FileState state;
    const auto ec = openFileOf(target, file, state);
    if (ec == std::errc::no_such_file_or_directory) return {};
    if (ec) return ec;
    // Different sizes settle it without reading either file's contents.
    if (state.size != snapshot.size) return {};
    return sameBytesIn(file, folder.folder, snapshot.name, same);
}

}  // namespace

RestoreAtOutcome restoreAt(std::string_view name, std::int64_t moment, bool dryRun,
                           const platform::SharedFolder& at) {
    RestoreAtOutcome outcome;
    outcome.snapshot.file = std::string(name);
    // A failure here or below returns with kind still at its initial value, failed, and the reason
    // in error.
    if ((outcome.error = snapshotTargetOf(name, outcome.snapshot.target))) return outcome;
    // Set once the target has been filled in and before the history is read, so that the steps
    // below go through the folder the caller holds open.
    outcome.snapshot.target.at = at;
    const SnapshotTarget& target = outcome.snapshot.target;
    SnapshotFolder folder;
    if ((outcome.error = readSnapshotFolder(target, folder))) return outcome;
    const std::vector<SnapshotInfo> snapshots = snapshotsIn(folder, target);
    const auto when = snapshotAt(snapshots, moment);
    if (!when) {
        // Left as it is, when it is a plain file, or gone with a history.
        platform::FileState state;
        auto ec = stateOfFile(target, state);
        // A missing file is an error only when it has no snapshots either: with two snapshots,
        // both later than moment, the outcome is notInHistory.
        if (ec == std::errc::no_such_file_or_directory && !snapshots.empty()) ec = {};
        if (!ec) ec = refuseNonFiles(state);
        if ((outcome.error = ec)) return outcome;
        outcome.kind = Kind::notInHistory;
        return outcome;
    }
    const SnapshotInfo& snapshot = snapshots[*when];
    outcome.snapshotPath = snapshot.path;
    // restoreSnapshot looks a snapshot up by its file name, not by its path.
    outcome.snapshot.fileName = std::string(platform::splitPath(snapshot.path).last);
    if (dryRun) {
        bool same = false;
        if ((outcome.error = holdsAlready(target, folder, snapshot, same))) return outcome;
        outcome.kind = same ? Kind::unchanged : Kind::wouldRestore;
        return outcome;
    }
    outcome.restore = restoreSnapshot(target, outcome.snapshot.fileName);
    // Must follow the call, whose result replaces the whole of outcome.restore.
    outcome.restore.argument = outcome.snapshot;
    switch (outcome.restore.kind) {
        case RestoreOutcome::Kind::restored:
            outcome.kind = Kind::restored;
            break;
        case RestoreOutcome::Kind::unchanged:
            outcome.kind = Kind::unchanged;
            break;
        // error stays clear in this case; the step and the reason are in outcome.restore.failure.
        case RestoreOutcome::Kind::failed:
            outcome.kind = Kind::failed;
            break;
    }
    return outcome;
}

}  // namespace fsnap
