// SPDX-License-Identifier: MIT
// Whether a file's newest snapshot holds its bytes, for --status.
#include "files/status.hpp"

#include "files/change_check.hpp"
#include "files/file_data.hpp"
#include "files/history.hpp"
#include "files/naming.hpp"

namespace fsnap {
namespace {

using Kind = StatusOutcome::Kind;

// Whether the file at path holds the bytes of snapshot, reading both only
// when the proof does not hold.
std::error_code holds(const std::string& path, const SnapshotInfo& snapshot, bool& same) {
    platform::FileState fileState;
    if (auto ec = platform::stateOfPath(path, fileState)) return ec;
    if (auto ec = refuseNonFiles(fileState)) return ec;
    platform::FileState snapshotState;
    if (auto ec = platform::stateOfPath(snapshot.path, snapshotState)) return ec;
    same = provenUnchanged(fileState, snapshotState, platform::nowNanoseconds());
    if (same) return {};
    if (fileState.size != snapshot.size) return {};
    platform::File file;
    if (auto ec = openPlainFile(path, file, fileState)) return ec;
    if (fileState.size != snapshot.size) return {};
    return sameBytesAs(file, snapshot.path, same);
}

}  // namespace

StatusOutcome statusOf(std::string_view name) {
    StatusOutcome outcome;
    if ((outcome.error = snapshotTargetOf(name, outcome.target))) return outcome;
    std::vector<SnapshotInfo> snapshots;
    if ((outcome.error = findSnapshots(outcome.target, snapshots))) return outcome;
    platform::FileState state;
    if (auto ec = platform::stateOfPath(outcome.target.source, state)) {
        if (ec == std::errc::no_such_file_or_directory && !snapshots.empty()) {
            outcome.kind = Kind::deleted;
            return outcome;
        }
        outcome.error = ec;
        return outcome;
    }
    if ((outcome.error = refuseNonFiles(state))) return outcome;
    if (snapshots.empty()) {
        outcome.kind = Kind::untracked;
        return outcome;
    }
    bool same = false;
    if ((outcome.error = holds(outcome.target.source, snapshots.back(), same))) return outcome;
    outcome.kind = same ? Kind::kept : Kind::changed;
    return outcome;
}

}  // namespace fsnap
