// SPDX-License-Identifier: MIT
// A batch of snapshots and its three steps. Why no reported snapshot can be
// lost, for a power cut at each point of a flush:
// - While the captures are copied, and until their data is synced: every
//   capture is a pending file, unnamed (gone with the process) or under a
//   hidden name that a later run removes; new snapshot folders are empty or
//   hold pending files only. Nothing is reported.
// - After the data sync, while the captures are named: a name is given only
//   to a file whose bytes are on disk. A name not yet durable may be lost
//   with the cut, or a hidden name come back; either way the snapshot was
//   not reported, and a new snapshot folder is at worst left empty.
// - After the sync of the names (the snapshot folders' entries, and for a
//   folder made by this batch the entry in the folder above it): every
//   snapshot is named on disk, and only now are the outcomes given.
// A sync that fails makes the snapshots it covers fail: their pending files
// are removed, and a snapshot named already is reported failed, as a single
// snapshot whose folder sync fails is.
#include "files/batch.hpp"

#include <map>

#include "files/history.hpp"
#include "platform/durability.hpp"
#include "platform/folder.hpp"

namespace fsnap {
namespace {

using Kind = SnapshotOutcome::Kind;

// Captures on one file system from which one sync of the whole file system
// is worth its cost: it also writes back what other programs left dirty
// there, which a few files' own syncs do not wait for.
constexpr std::size_t sharedFrom = 16;

}  // namespace

struct SnapshotBatch::Entry {
    TakeOutcome outcome;
    SnapshotOptions options;
    std::unique_ptr<Snapshot> snapshot;
    bool toCopy = false;  // compared, and to be copied
    bool waits = false;   // captured: a pending file waits for the syncs
    std::uint64_t fileSystem = 0;
};

SnapshotBatch::SnapshotBatch() = default;

SnapshotBatch::~SnapshotBatch() = default;

std::size_t SnapshotBatch::add(const SnapshotTarget& target, const SnapshotOptions& options) {
    auto entry = std::make_unique<Entry>();
    entry->outcome.target = target;
    entry->options = options;
    entry->options.shareSyncs = true;
    entry->snapshot = std::make_unique<Snapshot>(entry->outcome.target, entry->options);
    if (auto settled = entry->snapshot->compare())
        entry->outcome.snapshot = *settled;
    else
        entry->toCopy = true;
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

bool SnapshotBatch::toCopy(std::size_t place) const { return entries_.at(place)->toCopy; }

void SnapshotBatch::capture(std::size_t place) {
    Entry& entry = *entries_.at(place);
    if (!entry.toCopy) return;
    if (auto failed = entry.snapshot->capture())
        entry.outcome.snapshot = *failed;
    else if (auto ec = platform::fileSystemOf(entry.snapshot->pendingFile(), entry.fileSystem))
        entry.outcome.snapshot = entry.snapshot->discard({SnapshotFailure::Side::write, ec, {}});
    else
        entry.waits = true;
}

// The data of every capture in group (one file system) made durable: one
// sync of the file system where that reaches the disk and the group is big
// enough, else each file's own sync, several at once. When the shared sync
// fails, each file's sync tells which it hit. A capture whose data is not
// durable is given up.
void SnapshotBatch::syncData(const std::vector<Entry*>& group) {
    if (group.size() >= sharedFrom && !platform::syncFileSystemOf(group.front()->snapshot->pendingFile()))
        return;
    std::vector<platform::File*> files;
    files.reserve(group.size());
    for (Entry* entry : group) files.push_back(&entry->snapshot->pendingFile());
    const auto results = platform::syncEach(files);
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!results[i]) continue;
        group[i]->waits = false;
        group[i]->outcome.snapshot =
            group[i]->snapshot->discard({SnapshotFailure::Side::write, results[i], {}});
    }
}

// The names given in group made durable: each snapshot folder's entries,
// and the entry of each snapshot folder made by this batch in the folder
// above it; as syncData, shared or each on its own. A snapshot whose name
// is not durable fails.
void SnapshotBatch::syncNames(const std::vector<Entry*>& group) {
    if (group.empty()) return;
    // The pending files are closed once named: the file system is reached
    // through a snapshot folder.
    if (group.size() >= sharedFrom && !platform::syncFileSystemOf(group.front()->snapshot->folder().folder))
        return;
    // Each folder once, however many snapshots were named in it.
    std::vector<const platform::Folder*> folders;
    std::map<const platform::Folder*, std::size_t> place;
    const auto note = [&](const platform::Folder* folder) {
        if (place.emplace(folder, folders.size()).second) folders.push_back(folder);
    };
    for (Entry* entry : group) {
        const SnapshotFolder& folder = entry->snapshot->folder();
        note(&folder.folder);
        if (entry->snapshot->madeFolder()) note(folder.parent.get());
    }
    const auto results = platform::syncEach(folders);
    for (Entry* entry : group) {
        const SnapshotFolder& folder = entry->snapshot->folder();
        std::error_code ec = results[place.at(&folder.folder)];
        if (!ec && entry->snapshot->madeFolder()) ec = results[place.at(folder.parent.get())];
        if (ec) entry->outcome.snapshot = entry->snapshot->discard({SnapshotFailure::Side::write, ec, {}});
    }
}

std::vector<TakeOutcome> SnapshotBatch::flush(const std::optional<Policy>& keep) {
    std::map<std::uint64_t, std::vector<Entry*>> groups;
    for (const auto& entry : entries_)
        if (entry->waits) groups[entry->fileSystem].push_back(entry.get());
    for (const auto& [fileSystem, group] : groups) {
        syncData(group);
        std::vector<Entry*> named;
        for (Entry* entry : group) {
            if (!entry->waits) continue;
            entry->outcome.snapshot = entry->snapshot->nameWhenDue();
            if (entry->outcome.snapshot.kind != Kind::failed) named.push_back(entry);
        }
        syncNames(named);
    }
    std::vector<TakeOutcome> outcomes;
    outcomes.reserve(entries_.size());
    for (const auto& entry : entries_) {
        keepAfterSnapshot(entry->outcome, *entry->snapshot, keep);
        // Ended before its target is handed on: a failed snapshot takes
        // away the folder it made, by the target's name.
        entry->snapshot.reset();
        outcomes.push_back(std::move(entry->outcome));
    }
    entries_.clear();
    return outcomes;
}

}  // namespace fsnap
