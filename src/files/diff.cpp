// SPDX-License-Identifier: MIT
// Comparing a file with a snapshot: open both (refusing what is not a plain
// file), compare their bytes, and only when they differ read them whole and
// hand them to the diff engine.
#include "files/diff.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "diff/unified_diff.hpp"
#include "files/errors.hpp"
#include "files/file_data.hpp"
#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"
#include "files/target.hpp"
#include "platform/clock.hpp"
#include "platform/file.hpp"
#include "platform/names.hpp"

namespace fsnap {
namespace {

using Side = DiffFailure::Side;
using Kind = DiffOutcome::Kind;

DiffOutcome failed(Side side, std::error_code error, std::string snapshot = {}) {
    DiffOutcome outcome;
    outcome.snapshot = std::move(snapshot);
    outcome.failure = {side, error};
    return outcome;
}

// The header label of name, modified at the time given (nanoseconds since
// 1970), in the local time zone.
std::string labelAt(std::string_view name, std::int64_t modified) {
    const std::int64_t seconds = secondsOf(modified);
    const platform::LocalTime local = platform::localTimeAt(seconds);
    HeaderTime time{local.year,
                    local.month,
                    local.day,
                    local.hour,
                    local.minute,
                    local.second,
                    static_cast<long>(modified - seconds * nanosecondsPerSecond),
                    static_cast<int>((asIfUtc(local) - seconds) / 60)};
    return headerLabel(name, time, platform::isSeparator('\\'));
}

// Reads the open file and the open snapshot (at snapshotPath, as it is
// shown) and compares them.
DiffOutcome compare(platform::File& file, const platform::FileState& state, platform::File& snapshotFile,
                    const platform::FileState& snapshotState, const std::string& snapshotPath,
                    std::string_view fileLabel) {
    DiffOutcome outcome;
    outcome.snapshot = snapshotPath;
    outcome.label = std::string(fileLabel);
    // Equal bytes need no diff, and no more than a block of each in memory.
    // A failed comparison is left to the reads below, which say which side
    // failed.
    bool same = false;
    std::error_code compared;
    if (state.size == snapshotState.size) {
        compared = sameBytes(file, snapshotFile, same);
        if (!compared && same) {
            outcome.kind = Kind::same;
            return outcome;
        }
    }
    if (auto ec = platform::rewind(snapshotFile)) return failed(Side::snapshot, ec, snapshotPath);
    if (auto ec = platform::rewind(file)) return failed(Side::file, ec, snapshotPath);
    // They differ (by their sizes or by the comparison): the first block
    // of each tells whether they are text, and binary files are read no
    // further, so that memory does not grow with them.
    std::string then(binaryProbeSize, '\0');
    std::size_t count = 0;
    if (auto ec = readFull(snapshotFile, then.data(), then.size(), count))
        return failed(Side::snapshot, ec, snapshotPath);
    then.resize(count);
    std::string now(binaryProbeSize, '\0');
    if (auto ec = readFull(file, now.data(), now.size(), count)) return failed(Side::file, ec, snapshotPath);
    now.resize(count);
    if (!compared && (looksBinary(then) || looksBinary(now))) {
        outcome.kind = Kind::different;
        outcome.binary = true;
        return outcome;
    }
    std::string rest;
    if (auto ec =
            readToEnd(snapshotFile,
                      snapshotState.size - std::min<std::uint64_t>(snapshotState.size, then.size()), rest))
        return failed(Side::snapshot, ec, snapshotPath);
    then += rest;
    if (auto ec = readToEnd(file, state.size - std::min<std::uint64_t>(state.size, now.size()), rest))
        return failed(Side::file, ec, snapshotPath);
    now += rest;

    if (then == now) {
        outcome.kind = Kind::same;
    } else {
        outcome.kind = Kind::different;
        outcome.binary = looksBinary(then) || looksBinary(now);
        if (!outcome.binary)
            outcome.text = unifiedDiff(then, now, labelAt(snapshotPath, snapshotState.modified),
                                       labelAt(fileLabel, state.modified));
    }
    return outcome;
}

// The same with the snapshot opened through the snapshot folder that was
// read, never through a link.
DiffOutcome compareWith(platform::File& file, const platform::FileState& state, const SnapshotFolder& folder,
                        const SnapshotInfo& snapshot, std::string_view fileLabel) {
    platform::File snapshotFile;
    platform::FileState snapshotState;
    if (auto ec = openPlainFileIn(folder.folder, snapshot.name, false, snapshotFile, snapshotState))
        return failed(Side::snapshot, ec, snapshot.path);
    return compare(file, state, snapshotFile, snapshotState, snapshot.path, fileLabel);
}

}  // namespace

DiffOutcome diffWithNewest(const SnapshotTarget& target, std::string_view fileLabel) {
    platform::File file;
    platform::FileState state;
    if (auto ec = openFileOf(target, file, state)) return failed(Side::file, ec);
    SnapshotFolder folder;
    if (auto ec = readSnapshotFolder(target, folder)) return failed(Side::folder, ec);
    const std::vector<SnapshotInfo> snapshots = snapshotsIn(folder, target);
    if (snapshots.empty()) return failed(Side::history, Error::noSnapshots);
    return compareWith(file, state, folder, snapshots.back(), fileLabel);
}

DiffOutcome diffWithSnapshot(const SnapshotTarget& target, std::string_view snapshotName,
                             std::string_view fileLabel) {
    SnapshotFolder folder;
    SnapshotInfo snapshot;
    std::error_code error;
    switch (findSnapshot(target, snapshotName, folder, snapshot, error)) {
        case SnapshotLookup::found:
            break;
        case SnapshotLookup::folderFailed:
            return failed(Side::folder, error, snapshot.path);
        case SnapshotLookup::notSnapshot:
            return failed(Side::snapshot, error, snapshot.path);
    }
    platform::File file;
    platform::FileState state;
    if (auto ec = openFileOf(target, file, state)) return failed(Side::file, ec, snapshot.path);
    return compareWith(file, state, folder, snapshot, fileLabel);
}

DiffOutcome diffSnapshots(const SnapshotFolder& folder, const SnapshotInfo& older,
                          const SnapshotInfo& newer) {
    platform::File file;
    platform::FileState state;
    if (auto ec = openPlainFileIn(folder.folder, newer.name, false, file, state))
        return failed(Side::snapshot, ec, newer.path);
    return compareWith(file, state, folder, older, newer.path);
}

DiffOutcome diffNamed(std::string_view name, const platform::SharedFolder& at) {
    SnapshotArgument snapshot;
    // A file a walk found is a file, never a snapshot's path.
    std::error_code ec = at ? make_error_code(Error::notSnapshot) : snapshotArgumentOf(name, snapshot);
    const bool isSnapshot = !ec;
    if (ec == Error::notSnapshot) {
        snapshot.file = name;
        ec = snapshotTargetOf(name, snapshot.target);
        snapshot.target.at = at;
    }
    DiffOutcome outcome;
    if (ec) {
        outcome = failed(Side::name, ec);
        snapshot.file = name;
    } else {
        outcome = isSnapshot ? diffWithSnapshot(snapshot.target, snapshot.fileName, snapshot.file)
                             : diffWithNewest(snapshot.target, snapshot.file);
    }
    outcome.file = snapshot.file;
    outcome.folder = snapshot.target.folder;
    return outcome;
}

}  // namespace fsnap
