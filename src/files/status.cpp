// SPDX-License-Identifier: MIT
// Whether a file's newest snapshot holds its bytes, for --status.
#include "files/status.hpp"

#include "files/change_check.hpp"
#include "files/file_data.hpp"
#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/target.hpp"
#include "platform/clock.hpp"
#include "platform/file.hpp"

namespace fsnap {
namespace {

using Kind = StatusOutcome::Kind;

// Whether target's file holds the bytes of snapshot (in folder), reading
// both only when the proof does not hold.
std::error_code holds(const SnapshotTarget& target, const SnapshotFolder& folder,
                      const SnapshotInfo& snapshot, bool& same) {
    platform::FileState fileState;
    if (auto ec = stateOfFile(target, fileState)) return ec;
    if (auto ec = refuseNonFiles(fileState)) return ec;
    platform::FileState snapshotState;
    if (auto ec = platform::stateIn(folder.folder, snapshot.name, snapshotState)) return ec;
    // False here means only that there is no proof, so the sizes and then the bytes decide.
    same = provenUnchanged(fileState, snapshotState, platform::nowNanoseconds());
    if (same) return {};
    // Another size settles it without opening the file: same is still false, and no error is
    // returned.
    if (fileState.size != snapshot.size) return {};
    platform::File file;
    if (auto ec = openFileOf(target, file, fileState)) return ec;
    // The open was handed fileState too, so the size is compared once more before the bytes are
    // read.
    if (fileState.size != snapshot.size) return {};
    return sameBytesIn(file, folder.folder, snapshot.name, same);
}

}  // namespace

StatusOutcome statusOf(std::string_view name, const platform::SharedFolder& at) {
    StatusOutcome outcome;
    // Each early return on an error leaves kind at its initial value, failed.
    if ((outcome.error = snapshotTargetOf(name, outcome.target))) return outcome;
    // Set once the target has been filled in and before the first use of it, so the folder and
    // file lookups below get the open folder.
    outcome.target.at = at;
    SnapshotFolder folder;
    if ((outcome.error = readSnapshotFolder(outcome.target, folder))) return outcome;
    const std::vector<SnapshotInfo> snapshots = snapshotsIn(folder, outcome.target);
    platform::FileState state;
    // The error stays in a local until the case is known: a missing file with snapshots is an
    // answer, deleted, and leaves outcome.error clear. A missing file without snapshots, or
    // another error such as a denied access, ends as failed.
    if (auto ec = stateOfFile(outcome.target, state)) {
        if (ec == std::errc::no_such_file_or_directory && !snapshots.empty()) {
            outcome.kind = Kind::deleted;
            return outcome;
        }
        outcome.error = ec;
        return outcome;
    }
    // Comes before the check for no snapshots, so a name that is no plain file fails and is not
    // reported as untracked.
    if ((outcome.error = refuseNonFiles(state))) return outcome;
    if (snapshots.empty()) {
        outcome.kind = Kind::untracked;
        return outcome;
    }
    bool same = false;
    // The last of the list is taken as the newest; the list is not empty here, as untracked has
    // already returned.
    if ((outcome.error = holds(outcome.target, folder, snapshots.back(), same))) return outcome;
    outcome.kind = same ? Kind::kept : Kind::changed;
    return outcome;
}

}  // namespace fsnap
