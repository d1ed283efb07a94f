// SPDX-License-Identifier: MIT
#include "files/history.hpp"

#include <algorithm>
#include <memory>
#include <tuple>

#include "files/copy_data.hpp"

namespace fsnap {

std::error_code findSnapshots(const SnapshotTarget& target, std::vector<SnapshotInfo>& snapshots,
                              const LocalReading& reading) {
    snapshots.clear();
    std::vector<platform::FolderEntry> entries;
    const auto isSnapshotName = [&](std::string_view name) {
        return parseSnapshotFileName(name, target.name).has_value();
    };
    if (auto ec = platform::listFolder(target.folder, isSnapshotName, entries)) {
        if (ec == std::errc::no_such_file_or_directory) return {};
        return ec;
    }
    for (const auto& entry : entries) {
        if (entry.state.kind != platform::FileKind::regular) continue;
        const StampFields stamp = *parseSnapshotFileName(entry.name, target.name);
        snapshots.push_back({target.folder + "/" + entry.name, entry.state.size,
                             snapshotTime(stamp, entry.state.modified, reading)});
    }
    std::sort(snapshots.begin(), snapshots.end(), [](const SnapshotInfo& a, const SnapshotInfo& b) {
        return std::tie(a.time, a.path) < std::tie(b.time, b.path);
    });
    return {};
}

std::error_code whyNoSnapshot(const std::string& path) {
    platform::FileState state;
    if (auto ec = platform::stateOfPath(path, state)) return ec;
    if (auto ec = refuseNonFiles(state)) return ec;
    return Error::notSnapshot;
}

namespace {

// Large enough that the calls cost nothing next to the data, small enough
// to stay in the processor's caches.
constexpr std::size_t compareBlock = std::size_t{256} << 10;

}  // namespace

std::error_code sameBytes(platform::File& a, platform::File& b, bool& same) {
    same = false;
    const auto first = std::make_unique_for_overwrite<char[]>(compareBlock);
    const auto second = std::make_unique_for_overwrite<char[]>(compareBlock);
    for (;;) {
        std::size_t countA = 0;
        std::size_t countB = 0;
        if (auto ec = readFull(a, first.get(), compareBlock, countA)) return ec;
        if (auto ec = readFull(b, second.get(), compareBlock, countB)) return ec;
        if (countA != countB || !std::equal(first.get(), first.get() + countA, second.get())) return {};
        if (countA == 0) break;
    }
    same = true;
    return {};
}

std::error_code sameBytesAs(platform::File& file, const std::string& path, bool& same) {
    same = false;
    platform::File other;
    if (auto ec = platform::openForReading(path, other)) return ec;
    if (auto ec = platform::rewind(file)) return ec;
    return sameBytes(file, other, same);
}

}  // namespace fsnap
