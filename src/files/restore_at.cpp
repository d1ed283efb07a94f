// SPDX-License-Identifier: MIT
// A file put back as it was at a moment.
#include "files/restore_at.hpp"

#include "files/file_data.hpp"
#include "files/history.hpp"
#include "files/when.hpp"
#include "platform/path_parts.hpp"

namespace fsnap {
namespace {

using Kind = RestoreAtOutcome::Kind;

// Whether the file at path holds the snapshot's bytes; a file that is gone
// holds none.
std::error_code holdsAlready(const std::string& path, const SnapshotInfo& snapshot, bool& same) {
    same = false;
    platform::File file;
    platform::FileState state;
    const auto ec = openPlainFile(path, file, state);
    if (ec == std::errc::no_such_file_or_directory) return {};
    if (ec) return ec;
    if (state.size != snapshot.size) return {};
    return sameBytesAs(file, snapshot.path, same);
}

}  // namespace

RestoreAtOutcome restoreAt(std::string_view name, std::int64_t moment, bool dryRun) {
    RestoreAtOutcome outcome;
    outcome.snapshot.file = std::string(name);
    if ((outcome.error = snapshotTargetOf(name, outcome.snapshot.target))) return outcome;
    const SnapshotTarget& target = outcome.snapshot.target;
    std::vector<SnapshotInfo> snapshots;
    if ((outcome.error = findSnapshots(target, snapshots))) return outcome;
    const auto at = snapshotAt(snapshots, moment);
    if (!at) {
        // Left as it is, when it is a plain file, or gone with a history.
        platform::FileState state;
        auto ec = platform::stateOfPath(target.source, state);
        if (ec == std::errc::no_such_file_or_directory && !snapshots.empty()) ec = {};
        if (!ec) ec = refuseNonFiles(state);
        if ((outcome.error = ec)) return outcome;
        outcome.kind = Kind::notInHistory;
        return outcome;
    }
    const SnapshotInfo& snapshot = snapshots[*at];
    outcome.snapshotPath = snapshot.path;
    outcome.snapshot.fileName = std::string(platform::splitPath(snapshot.path).last);
    if (dryRun) {
        bool same = false;
        if ((outcome.error = holdsAlready(target.source, snapshot, same))) return outcome;
        outcome.kind = same ? Kind::unchanged : Kind::wouldRestore;
        return outcome;
    }
    outcome.restore = restoreSnapshot(target, outcome.snapshot.fileName);
    outcome.restore.argument = outcome.snapshot;
    switch (outcome.restore.kind) {
        case RestoreOutcome::Kind::restored:
            outcome.kind = Kind::restored;
            break;
        case RestoreOutcome::Kind::unchanged:
            outcome.kind = Kind::unchanged;
            break;
        case RestoreOutcome::Kind::failed:
            outcome.kind = Kind::failed;
            break;
    }
    return outcome;
}

}  // namespace fsnap
