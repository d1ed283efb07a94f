// SPDX-License-Identifier: MIT
// One snapshot, step by step: check the source, make the folder, copy into a
// pending file, check the source did not change, sync, name it, sync the
// folder. Whatever fails, the disk is left as it was found. Every step acts
// through the handle of the folder it acts in: the folder that holds the
// file, and its snapshot folder opened from that one, never through a link.
#include <algorithm>
#include <memory>
#include <optional>

#include "files/change_check.hpp"
#include "files/copy.hpp"
#include "files/errors.hpp"
#include "files/file_data.hpp"
#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/snapshot.hpp"
#include "files/snapshot_time.hpp"
#include "files/stamp.hpp"
#include "files/target.hpp"
#include "platform/clock.hpp"
#include "platform/durability.hpp"
#include "platform/file.hpp"
#include "platform/folder.hpp"
#include "platform/interrupts.hpp"
#include "platform/pending.hpp"

namespace fsnap {
namespace {

using Side = SnapshotFailure::Side;

// Copies in all, the first one included, before a source that keeps
// changing is given up.
constexpr int copyAttempts = 3;

// Later seconds tried when older snapshots hold the stamp's name.
constexpr int laterStamps = 3;

// How long the marked snapshot's naming may take before its change time
// passes the mark's bound (the proof is then not made, and the bytes are
// compared): a few ticks of a coarse file system clock.
constexpr std::int64_t namingAllowance = 10'000'000;

using Kind = SnapshotOutcome::Kind;

SnapshotFailure fail(Side side, std::error_code error) { return {side, error, {}}; }

// Whether the file at the snapshot's name is an earlier snapshot of this
// very moment, which the new one replaces (see sameMoment). Both times come
// from the file system's clock, so a wrong or faked local clock cannot
// confuse them, and a copy that takes long does not move the moment on.
bool sameMomentAs(const platform::FileState& existing, std::int64_t begun, std::int64_t now) {
    return existing.kind == platform::FileKind::regular && sameMoment(existing.modified, begun, now);
}

// A failed copy names the side that failed where the error tells it.
Side sideOfCopyError(const std::error_code& ec) {
    if (ec == std::errc::no_space_on_device || ec == std::errc::file_too_large ||
        ec == std::errc::read_only_file_system)
        return Side::write;
    return Side::source;
}

// A snapshot folder refused for what it is was not read: the failure is the
// snapshot's as a whole, whichever step met it.
Side sideOfFolderError(const std::error_code& ec, Side side) {
    return ec == Error::snapshotFolderIsLink || ec == Error::snapshotFolderNotFolder ? Side::other : side;
}

}  // namespace

// The steps, with what they hand on to each other.
struct Snapshot::Steps {
    Steps(const SnapshotTarget& forTarget, const SnapshotOptions& withOptions)
        : target(forTarget), options(withOptions) {}

    ~Steps() {
        // A folder made for this snapshot goes again when the snapshot
        // failed. It is empty by now; if another run has put a file into
        // it in the meantime, the removal fails and the folder stays.
        if (madeFolder && !published) {
            // Closed first: on Windows a folder that fsnap holds open cannot
            // be removed.
            folder.folder.close();
            platform::removeFolderIn(*folder.parent, snapshotFolderName(target.name));
        }
        if (madeFolder) platform::keepFolderOnInterrupt(target.folder);
    }

    // The steps up to the copy: the stamp's second, the snapshot folder
    // read, the source opened and, with onlyIfChanged, compared with the
    // newest snapshot, or with the capture of the file's previous version
    // when one waits for its name. An outcome when that settles it; nothing
    // when the copy is to follow.
    std::optional<SnapshotOutcome> compare(Steps* waiting) {
        second = secondsOf(platform::nowNanoseconds());
        if (auto ec = openParent(target, folder.parent)) return failed(fail(Side::source, ec));
        // A snapshot folder that cannot be read is the comparison's failure;
        // without one, the copy meets it when it writes there.
        if (auto ec = readSnapshotFolder(target, folder)) {
            const Side side = sideOfFolderError(ec, options.onlyIfChanged ? Side::history : Side::write);
            if (side != Side::write) return failed(fail(side, ec));
            unreadFolder = ec;
        }
        snapshots = snapshotsIn(folder, target);
        // Proven unchanged: the source is not even opened.
        if (options.onlyIfChanged && waiting == nullptr)
            if (auto newest = provenKept()) return SnapshotOutcome{Kind::skipped, *newest, {}};
        if (auto ec = openPlainFileIn(*folder.parent, target.name, !target.at, source, before)) {
            // A file inside a tree that is a link by now is passed by, as
            // the walk passes links by.
            if (target.at && platform::isLinkError(ec)) return SnapshotOutcome{Kind::passedBy, {}, {}};
            return failed(fail(Side::source, ec));
        }
        if (options.onlyIfChanged && waiting != nullptr) {
            bool same = false;
            if (auto failure = sameAsCapture(*waiting, same)) return failed(*failure);
            if (same) return SnapshotOutcome{Kind::skipped, {}, {}};
        } else if (options.onlyIfChanged) {
            std::string newest;
            if (auto failure = keptAlready(newest)) return failed(*failure);
            if (!newest.empty()) return SnapshotOutcome{Kind::skipped, newest, {}};
        }
        return std::nullopt;
    }

    // The rest, once compare has returned nothing: the capture, and the
    // name once its second has come.
    SnapshotOutcome copy() {
        if (auto failure = capture()) return *failure;
        return nameWhenDue();
    }

    // Names the captured file once its second has come, waiting for it.
    SnapshotOutcome nameWhenDue() {
        for (;;) {
            if (auto outcome = nameIfDue()) return *outcome;
            const std::int64_t left = second * nanosecondsPerSecond - platform::nowNanoseconds();
            // A millisecond past the turn of the second, so that the clock
            // has surely moved on.
            platform::sleepMilliseconds(
                static_cast<unsigned>(std::max<std::int64_t>(left, 0) / 1'000'000 + 1));
            // A clock that did not move on (or went back) has its own second
            // tried again; the count of tries ends that.
            second = std::min(second, secondsOf(platform::nowNanoseconds()));
        }
    }

    // The steps up to a complete, synced pending file: the folder, the copy
    // and its sync. The failure's outcome; nothing when the file waits for
    // its name.
    std::optional<SnapshotOutcome> capture() {
        if (!platform::nameFitsIn(*folder.parent, snapshotFileName(stampAt(second), target.name)))
            return failed(fail(Side::other, Error::nameTooLong));
        if (unreadFolder) return failed(fail(Side::write, unreadFolder));
        if (auto ec = makeFolder()) return failed(fail(sideOfFolderError(ec, Side::folder), ec));
        // What a crashed run left in the folder goes with the next snapshot.
        if (!madeFolder) platform::removeStalePendingFiles(folder.folder, folder.listing);
        auto failure = copyUnchanged();
        // The source is done with; a batch keeps many snapshots open.
        source.close();
        if (!failure && options.shareSyncs) {
            // The batch syncs the data of all its snapshots at once; its
            // writing starts now.
            platform::startWriteback(pending.file());
            return std::nullopt;
        }
        // A failed sync is final: the kernel may already have dropped the
        // dirty pages, so a second sync could report success for lost data.
        if (!failure)
            if (auto ec = platform::syncFile(pending.file())) failure = fail(Side::write, ec);
        if (!failure) return std::nullopt;
        return discarded(*failure);
    }

    // Names the captured file when the second of its name has come (the
    // snapshot's own, or the next free one after names older snapshots
    // hold): its outcome then, nothing while it waits.
    std::optional<SnapshotOutcome> nameIfDue() {
        if (second > secondsOf(platform::nowNanoseconds())) return std::nullopt;
        auto failure = name();
        // The new name lives in the folder's entries; without this sync a
        // power cut could lose the snapshot after fsnap reported it taken.
        // A batch syncs the folders of all its snapshots at once.
        if (!failure && published && !options.shareSyncs)
            if (auto ec = platform::syncFolder(folder.folder)) failure = fail(Side::write, ec);
        if (failure) return discarded(*failure);
        if (!published) return std::nullopt;
        return SnapshotOutcome{replaced ? Kind::replaced : Kind::made, path, {}, captured.size};
    }

    static SnapshotOutcome failed(const SnapshotFailure& failure) { return {Kind::failed, {}, failure}; }

    // The failure, once the pending file is removed: here rather than left
    // to the destructor, so that a file that cannot be removed is reported,
    // not left behind in silence.
    SnapshotOutcome discarded(SnapshotFailure failure) {
        failure.leftover = pending.discard();
        return failed(failure);
    }

    // The snapshot folder, made and opened if it is missing.
    std::error_code makeFolder() {
        if (folder.exists) return {};
        const std::string name = snapshotFolderName(target.name);
        auto ec = platform::makeFolderIn(*folder.parent, name, !options.shareSyncs);
        if (!ec) {
            madeFolder = true;
            platform::removeFolderOnInterrupt(target.folder);
        } else if (ec != std::errc::file_exists) {
            return ec;
        }
        // Made just now, by this run or another: opened as any snapshot
        // folder is, never through a link.
        if (auto opened = openSnapshotFolder(folder.parent, target, folder.folder)) return opened;
        folder.exists = true;
        return {};
    }

    // Whether the source, just opened, holds the bytes of the capture that
    // waits for its name; a source that changed meanwhile counts as not.
    std::optional<SnapshotFailure> sameAsCapture(Steps& waiting, bool& same) {
        same = false;
        if (waiting.captured.size != before.size) return std::nullopt;
        if (auto ec = platform::rewind(waiting.pending.file())) return fail(Side::write, ec);
        if (auto ec = sameBytes(source, waiting.pending.file(), same)) return fail(sideOfCopyError(ec), ec);
        if (auto ec = platform::rewind(source)) return fail(Side::source, ec);
        platform::FileState after;
        if (auto ec = platform::stateOf(source, after)) return fail(Side::source, ec);
        same = same && !sourceChanged(before, after);
        return std::nullopt;
    }

    // The newest snapshot, when what the system keeps about it and the
    // source proves that it holds the source's bytes (provenUnchanged);
    // nothing when that is not proven, and the bytes are to be compared.
    [[nodiscard]] std::optional<std::string> provenKept() const {
        if (snapshots.empty()) return std::nullopt;
        platform::FileState state;
        if (platform::stateIn(*folder.parent, target.name, state, !target.at) ||
            state.kind != platform::FileKind::regular)
            return std::nullopt;
        platform::FileState kept;
        if (platform::stateIn(folder.folder, snapshots.back().name, kept)) return std::nullopt;
        if (!provenUnchanged(state, kept, platform::nowNanoseconds())) return std::nullopt;
        return snapshots.back().path;
    }

    // Whether the newest snapshot already holds the source's bytes; newest
    // names it when it does. The source is read to its end and rewound; a
    // source that changed meanwhile counts as not kept.
    std::optional<SnapshotFailure> keptAlready(std::string& newest) {
        if (snapshots.empty() || snapshots.back().size != before.size) return std::nullopt;
        platform::File kept;
        if (auto ec = platform::openForReadingIn(folder.folder, snapshots.back().name, kept))
            return fail(Side::history, ec);
        bool same = false;
        if (auto ec = sameBytes(source, kept, same)) return fail(sideOfCopyError(ec), ec);
        if (auto ec = platform::rewind(source)) return fail(Side::source, ec);
        platform::FileState after;
        if (auto ec = platform::stateOf(source, after)) return fail(Side::source, ec);
        if (same && !sourceChanged(before, after)) newest = snapshots.back().path;
        return std::nullopt;
    }

    // Copies the source into the pending file until one copy saw no change
    // to the source from start to end, or the attempts run out.
    std::optional<SnapshotFailure> copyUnchanged() {
        platform::FileState seen = before;
        for (int attempt = 1; attempt <= copyAttempts; ++attempt) {
            if (attempt > 1) {
                if (auto ec = pending.discard()) return fail(Side::write, ec);
                if (auto ec = platform::rewind(source)) return fail(Side::source, ec);
            }
            if (auto ec = createPending()) return fail(sideOfFolderError(ec, Side::write), ec);
            if (attempt == 1) {
                // The moment the snapshot began, by the file system's clock.
                platform::FileState created;
                if (auto ec = platform::stateOf(pending.file(), created)) return fail(Side::write, ec);
                begun = created.modified;
            }
            // Written back first, so that a program that writes through a
            // shared mapping after the copy has read its page faults again,
            // and its write moves the change time that provenUnchanged
            // reads (a write to a page still dirty would not).
            wroteBack = !platform::writeBack(source);
            if (auto ec = copyData(source, pending.file())) return fail(sideOfCopyError(ec), ec);
            platform::FileState after;
            if (auto ec = platform::stateOf(source, after)) return fail(Side::source, ec);
            if (!sourceChanged(seen, after)) {
                captured = after;
                return std::nullopt;
            }
            seen = after;
        }
        return fail(Side::other, Error::changedWhileCopying);
    }

    // Creates the pending file, readable and writable by no one the source
    // keeps out. Should another run have removed the folder it had made
    // (its snapshot failed while this one began), the folder is made again.
    std::error_code createPending() {
        auto ec = pending.create(folder.folder, source);
        if (!ec) return ec;
        // A folder removed while open takes no new file (Linux refuses an
        // unnamed one with EPERM, a named one with ENOENT): its name in the
        // folder above tells that it is gone.
        platform::FileState state;
        if (platform::stateIn(*folder.parent, snapshotFolderName(target.name), state) !=
            std::errc::no_such_file_or_directory)
            return ec;
        folder.folder.close();
        folder.exists = false;
        if (auto again = makeFolder()) return again;
        return pending.create(folder.folder, source);
    }

    // Gives the synced snapshot its name: its second's, unless an older
    // snapshot holds that name; then a later second's, once that second has
    // come (published tells whether it is named, or waits).
    std::optional<SnapshotFailure> name() {
        platform::FileState fresh;
        if (auto ec = platform::stateOf(pending.file(), fresh)) return fail(Side::write, ec);
        std::string fileName;
        for (;;) {
            if (second > secondsOf(platform::nowNanoseconds())) return std::nullopt;
            fileName = snapshotFileName(stampAt(second), target.name);
            platform::FileState existing;
            const auto found = platform::stateIn(folder.folder, fileName, existing);
            if (found == std::errc::no_such_file_or_directory) {
                if (auto failure = mark(fresh)) return failure;
                const auto ec = pending.publish(fileName, false);
                if (!ec) break;
                // Another run took the name just now, or a link that leads
                // nowhere holds it: either way it is not this snapshot's to
                // replace, and looking again could go on for ever.
                if (ec != std::errc::file_exists) return fail(Side::write, ec);
            } else if (found) {
                return fail(Side::write, found);
            } else if (!options.neverReplace && sameMomentAs(existing, begun, fresh.modified)) {
                if (auto failure = mark(fresh)) return failure;
                if (auto ec = pending.publish(fileName, true)) return fail(Side::write, ec);
                replaced = true;
                break;
            }
            if (++later > laterStamps) return fail(Side::other, Error::stampsTaken);
            ++second;
        }
        path = snapshotPath(target, fileName);
        published = true;
        noteInListing(fileName);
        return std::nullopt;
    }

    // Gives the pending file, just before its name, the mark that
    // provenUnchanged looks for (unchangedMark): a modification time that
    // no write can give, which also bounds the change time its naming
    // leaves. A first mark reads the file system's clock (the change time
    // it sets); the second allows for the naming after it. Without a
    // birth time, or a copy whose source was not written back first, there
    // is no proof to mark.
    std::optional<SnapshotFailure> mark(const platform::FileState& fresh) {
        if (fresh.born == 0 || !wroteBack) return std::nullopt;
        if (auto ec = platform::setModifiedTime(pending.file(), unchangedMark(fresh.born, 0)))
            return fail(Side::write, ec);
        platform::FileState marked;
        if (auto ec = platform::stateOf(pending.file(), marked)) return fail(Side::write, ec);
        const std::int64_t span = marked.changed - fresh.born + namingAllowance;
        if (auto ec = platform::setModifiedTime(pending.file(), unchangedMark(fresh.born, span)))
            return fail(Side::write, ec);
        return std::nullopt;
    }

    // The new snapshot goes into the listing this run keeps of the folder,
    // so that thinning the history after it needs no second listing.
    void noteInListing(const std::string& fileName) {
        platform::FileState state;
        if (platform::stateIn(folder.folder, fileName, state)) return;
        for (auto& entry : folder.listing)
            if (entry.name == fileName) {
                entry.state = state;
                return;
            }
        folder.listing.push_back({fileName, state});
    }

    const SnapshotTarget& target;
    const SnapshotOptions& options;
    std::int64_t second = 0;  // the second whose name is tried next
    int later = 0;            // later seconds tried, their names taken
    SnapshotFolder folder;
    std::vector<SnapshotInfo> snapshots;
    std::error_code unreadFolder;  // why the snapshot folder could not be read
    platform::FileState before;
    platform::FileState captured;  // the source as the capture found it
    platform::File source;
    platform::PendingFile pending;
    std::string path;
    bool replaced = false;
    bool madeFolder = false;
    bool wroteBack = false;
    bool published = false;
    std::int64_t begun = 0;
};

Snapshot::Snapshot(const SnapshotTarget& target, const SnapshotOptions& options)
    : steps_(std::make_unique<Steps>(target, options)) {}

Snapshot::~Snapshot() = default;

std::optional<SnapshotOutcome> Snapshot::compare(Snapshot* waiting) {
    return steps_->compare(waiting != nullptr ? waiting->steps_.get() : nullptr);
}

SnapshotOutcome Snapshot::copy() { return steps_->copy(); }

std::optional<SnapshotOutcome> Snapshot::capture() { return steps_->capture(); }

std::optional<SnapshotOutcome> Snapshot::nameIfDue() { return steps_->nameIfDue(); }

void Snapshot::nameNoEarlierThan(std::int64_t second) { steps_->second = std::max(steps_->second, second); }

std::int64_t Snapshot::second() const { return steps_->second; }

const SnapshotFolder& Snapshot::folder() const { return steps_->folder; }

SnapshotOutcome Snapshot::nameWhenDue() { return steps_->nameWhenDue(); }

SnapshotOutcome Snapshot::discard(const SnapshotFailure& failure) { return steps_->discarded(failure); }

platform::File& Snapshot::pendingFile() { return steps_->pending.file(); }

bool Snapshot::madeFolder() const { return steps_->madeFolder; }

SnapshotOutcome takeSnapshot(const SnapshotTarget& target, const SnapshotOptions& options) {
    Snapshot snapshot(target, options);
    if (auto settled = snapshot.compare()) return *settled;
    return snapshot.copy();
}

}  // namespace fsnap
