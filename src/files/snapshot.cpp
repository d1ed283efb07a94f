// SPDX-License-Identifier: MIT
// One snapshot, step by step: check the source, make the folder, copy into a
// pending file, check the source did not change, sync, name it, sync the
// folder. Whatever fails, the disk is left as it was found.
#include <algorithm>
#include <memory>
#include <optional>

#include "files/change_check.hpp"
#include "files/file_data.hpp"
#include "files/files.hpp"
#include "files/history.hpp"
#include "files/naming.hpp"
#include "files/snapshot_time.hpp"
#include "files/stamp.hpp"
#include "platform/platform.hpp"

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

// The snapshot folder, made if it is missing; made tells whether this call
// made it.
std::error_code makeFolder(const std::string& folder, bool& made) {
    made = false;
    auto ec = platform::makeDirectory(folder);
    if (!ec) {
        made = true;
        return {};
    }
    if (ec == std::errc::file_exists && platform::isDirectory(folder)) return {};
    return ec;
}

// Whether the file at the snapshot's name is an earlier snapshot of this
// very moment, which the new one replaces (see sameMoment). Both times come
// from the file system's clock, so a wrong or faked local clock cannot
// confuse them, and a copy that takes long does not move the moment on.
bool sameMomentAs(const platform::FileState& existing, std::int64_t begun, std::int64_t now) {
    return existing.kind == platform::FileKind::regular && sameMoment(existing.modified, begun, now);
}

}  // namespace

// The steps of one snapshot, with what they hand on to each other.
class Snapshot {
public:
    Snapshot(const SnapshotTarget& target, const SnapshotOptions& options)
        : target_(target), options_(options) {}

    ~Snapshot() {
        // A folder made for this snapshot goes again when the snapshot
        // failed. It is empty by now; if another run has put a file into
        // it in the meantime, the removal fails and the folder stays.
        if (madeFolder_ && !published_) platform::removeDirectory(target_.folder);
        if (madeFolder_) platform::keepFolderOnInterrupt();
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // The steps up to the copy: the stamp's second, the source opened and,
    // with onlyIfChanged, compared with the newest snapshot, or with the
    // capture of the file's previous version when one waits for its name.
    // An outcome when that settles it (skipped or failed); nothing when the
    // copy is to follow.
    std::optional<SnapshotOutcome> begin(Snapshot* waiting) {
        second_ = secondsOf(platform::nowNanoseconds());
        // Proven unchanged: the source is not even opened.
        if (options_.onlyIfChanged && waiting == nullptr)
            if (auto newest = provenKept()) return SnapshotOutcome{Kind::skipped, *newest, {}};
        if (auto ec = openPlainFile(target_.source, source_, before_)) return failed(fail(Side::source, ec));
        if (options_.onlyIfChanged && waiting != nullptr) {
            bool same = false;
            if (auto failure = sameAsCapture(*waiting, same)) return failed(*failure);
            if (same) return SnapshotOutcome{Kind::skipped, {}, {}};
        } else if (options_.onlyIfChanged) {
            std::string newest;
            if (auto failure = keptAlready(before_, newest)) return failed(*failure);
            if (!newest.empty()) return SnapshotOutcome{Kind::skipped, newest, {}};
        }
        return std::nullopt;
    }

    // The rest, once begin has returned nothing: the capture, and the name
    // once its second has come.
    SnapshotOutcome finish() {
        if (auto failure = capture()) return *failure;
        for (;;) {
            if (auto outcome = nameIfDue()) return *outcome;
            const std::int64_t left = second_ * nanosecondsPerSecond - platform::nowNanoseconds();
            // A millisecond past the turn of the second, so that the clock
            // has surely moved on.
            platform::sleepMilliseconds(
                static_cast<unsigned>(std::max<std::int64_t>(left, 0) / 1'000'000 + 1));
            // A clock that did not move on (or went back) has its own second
            // tried again; the count of tries ends that.
            second_ = std::min(second_, secondsOf(platform::nowNanoseconds()));
        }
    }

    // The steps up to a complete, synced pending file: the folder, the copy
    // and its sync. The failure's outcome; nothing when the file waits for
    // its name.
    std::optional<SnapshotOutcome> capture() {
        if (!platform::nameFits(target_.parent, snapshotFileName(stampAt(second_), target_.name)))
            return failed(fail(Side::other, Error::nameTooLong));
        if (auto ec = makeFolder(target_.folder, madeFolder_)) return failed(fail(Side::folder, ec));
        if (madeFolder_) platform::removeFolderOnInterrupt(target_.folder);
        // What a crashed run left in the folder goes with the next snapshot.
        if (!madeFolder_) platform::removeStalePendingFiles(target_.folder);
        auto failure = copyUnchanged(before_, pending_);
        // A failed sync is final: the kernel may already have dropped the
        // dirty pages, so a second sync could report success for lost data.
        if (!failure)
            if (auto ec = platform::syncFile(pending_.file())) failure = fail(Side::write, ec);
        if (!failure) return std::nullopt;
        return discarded(*failure);
    }

    // Names the captured file when the second of its name has come (the
    // snapshot's own, or the next free one after names older snapshots
    // hold): its outcome then, nothing while it waits.
    std::optional<SnapshotOutcome> nameIfDue() {
        if (second_ > secondsOf(platform::nowNanoseconds())) return std::nullopt;
        auto failure = name(pending_);
        // The new name lives in the folder's entries; without this sync a
        // power cut could lose the snapshot after fsnap reported it taken.
        if (!failure && published_)
            if (auto ec = platform::syncDirectory(target_.folder)) failure = fail(Side::write, ec);
        if (failure) return discarded(*failure);
        if (!published_) return std::nullopt;
        return SnapshotOutcome{replaced_ ? Kind::replaced : Kind::made, path_, {}, captured_.size};
    }

    // The second whose name the snapshot takes first, or then a later free
    // one: no earlier than second.
    void nameNoEarlierThan(std::int64_t second) { second_ = std::max(second_, second); }
    [[nodiscard]] std::int64_t second() const { return second_; }

private:
    static SnapshotOutcome failed(const SnapshotFailure& failure) { return {Kind::failed, {}, failure}; }

    // The failure, once the pending file is removed: here rather than left
    // to the destructor, so that a file that cannot be removed is reported,
    // not left behind in silence.
    SnapshotOutcome discarded(SnapshotFailure failure) {
        failure.leftover = pending_.discard();
        return failed(failure);
    }

    // Whether the source, just opened, holds the bytes of the capture that
    // waits for its name; a source that changed meanwhile counts as not.
    std::optional<SnapshotFailure> sameAsCapture(Snapshot& waiting, bool& same) {
        same = false;
        if (waiting.captured_.size != before_.size) return std::nullopt;
        if (auto ec = platform::rewind(waiting.pending_.file())) return fail(Side::write, ec);
        if (auto ec = sameBytes(source_, waiting.pending_.file(), same)) return fail(sideOfCopyError(ec), ec);
        if (auto ec = platform::rewind(source_)) return fail(Side::source, ec);
        platform::FileState after;
        if (auto ec = platform::stateOf(source_, after)) return fail(Side::source, ec);
        same = same && !sourceChanged(before_, after);
        return std::nullopt;
    }

    // The newest snapshot, when what the system keeps about it and the
    // source proves that it holds the source's bytes (provenUnchanged);
    // nothing when that is not proven, and the bytes are to be compared.
    [[nodiscard]] std::optional<std::string> provenKept() const {
        platform::FileState source;
        if (platform::stateOfPath(target_.source, source) || source.kind != platform::FileKind::regular)
            return std::nullopt;
        std::vector<SnapshotInfo> snapshots;
        if (findSnapshots(target_, snapshots) || snapshots.empty()) return std::nullopt;
        platform::FileState kept;
        if (platform::stateOfPath(snapshots.back().path, kept)) return std::nullopt;
        if (!provenUnchanged(source, kept, platform::nowNanoseconds())) return std::nullopt;
        return snapshots.back().path;
    }

    // Whether the newest snapshot already holds the source's bytes; newest
    // names it when it does. The source is read to its end and rewound; a
    // source that changed meanwhile counts as not kept.
    std::optional<SnapshotFailure> keptAlready(const platform::FileState& before, std::string& newest) {
        std::vector<SnapshotInfo> snapshots;
        if (auto ec = findSnapshots(target_, snapshots)) return fail(Side::history, ec);
        if (snapshots.empty() || snapshots.back().size != before.size) return std::nullopt;
        platform::File kept;
        if (auto ec = platform::openForReading(snapshots.back().path, kept)) return fail(Side::history, ec);
        bool same = false;
        if (auto ec = sameBytes(source_, kept, same)) return fail(sideOfCopyError(ec), ec);
        if (auto ec = platform::rewind(source_)) return fail(Side::source, ec);
        platform::FileState after;
        if (auto ec = platform::stateOf(source_, after)) return fail(Side::source, ec);
        if (same && !sourceChanged(before, after)) newest = snapshots.back().path;
        return std::nullopt;
    }

    // Copies the source into pending until one copy saw no change to the
    // source from start to end, or the attempts run out.
    std::optional<SnapshotFailure> copyUnchanged(platform::FileState before, platform::PendingFile& pending) {
        for (int attempt = 1; attempt <= copyAttempts; ++attempt) {
            if (attempt > 1) {
                if (auto ec = pending.discard()) return fail(Side::write, ec);
                if (auto ec = platform::rewind(source_)) return fail(Side::source, ec);
            }
            if (auto ec = createPending(pending)) return fail(Side::write, ec);
            if (attempt == 1) {
                // The moment the snapshot began, by the file system's clock.
                platform::FileState created;
                if (auto ec = platform::stateOf(pending.file(), created)) return fail(Side::write, ec);
                begun_ = created.modified;
            }
            // Written back first, so that a program that writes through a
            // shared mapping after the copy has read its page faults again,
            // and its write moves the change time that provenUnchanged
            // reads (a write to a page still dirty would not).
            wroteBack_ = !platform::writeBack(source_);
            if (auto ec = copyData(source_, pending.file())) return fail(sideOfCopyError(ec), ec);
            platform::FileState after;
            if (auto ec = platform::stateOf(source_, after)) return fail(Side::source, ec);
            if (!sourceChanged(before, after)) {
                captured_ = after;
                return std::nullopt;
            }
            before = after;
        }
        return fail(Side::other, Error::changedWhileCopying);
    }

    // Creates the pending file, readable and writable by no one the source
    // keeps out. Should another run have removed the folder it had made
    // (its snapshot failed while this one began), the folder is made again.
    std::error_code createPending(platform::PendingFile& pending) {
        auto ec = pending.create(target_.folder, source_);
        if (ec != std::errc::no_such_file_or_directory) return ec;
        bool made = false;
        if (auto again = makeFolder(target_.folder, made)) return again;
        madeFolder_ = madeFolder_ || made;
        return pending.create(target_.folder, source_);
    }

    // Gives the synced snapshot its name: its second's, unless an older
    // snapshot holds that name; then a later second's, once that second has
    // come (published_ tells whether it is named, or waits).
    std::optional<SnapshotFailure> name(platform::PendingFile& pending) {
        platform::FileState fresh;
        if (auto ec = platform::stateOf(pending.file(), fresh)) return fail(Side::write, ec);
        for (;;) {
            if (second_ > secondsOf(platform::nowNanoseconds())) return std::nullopt;
            const std::string path = snapshotPath(target_, snapshotFileName(stampAt(second_), target_.name));
            platform::FileState existing;
            const auto found = platform::stateOfPath(path, existing);
            if (found == std::errc::no_such_file_or_directory) {
                if (auto failure = mark(pending, fresh)) return failure;
                const auto ec = pending.publish(path, false);
                if (!ec) {
                    path_ = path;
                    break;
                }
                // Another run took the name just now, or a link that leads
                // nowhere holds it: either way it is not this snapshot's to
                // replace, and looking again could go on for ever.
                if (ec != std::errc::file_exists) return fail(Side::write, ec);
            } else if (found) {
                return fail(Side::write, found);
            } else if (!options_.neverReplace && sameMomentAs(existing, begun_, fresh.modified)) {
                if (auto failure = mark(pending, fresh)) return failure;
                if (auto ec = pending.publish(path, true)) return fail(Side::write, ec);
                path_ = path;
                replaced_ = true;
                break;
            }
            if (++later_ > laterStamps) return fail(Side::other, Error::stampsTaken);
            ++second_;
        }
        published_ = true;
        return std::nullopt;
    }

    // Gives the pending file, just before its name, the mark that
    // provenUnchanged looks for (unchangedMark): a modification time that
    // no write can give, which also bounds the change time its naming
    // leaves. A first mark reads the file system's clock (the change time
    // it sets); the second allows for the naming after it. Without a
    // birth time, or a copy whose source was not written back first, there
    // is no proof to mark.
    std::optional<SnapshotFailure> mark(platform::PendingFile& pending,
                                        const platform::FileState& fresh) const {
        if (fresh.born == 0 || !wroteBack_) return std::nullopt;
        if (auto ec = platform::setModifiedTime(pending.file(), unchangedMark(fresh.born, 0)))
            return fail(Side::write, ec);
        platform::FileState marked;
        if (auto ec = platform::stateOf(pending.file(), marked)) return fail(Side::write, ec);
        const std::int64_t span = marked.changed - fresh.born + namingAllowance;
        if (auto ec = platform::setModifiedTime(pending.file(), unchangedMark(fresh.born, span)))
            return fail(Side::write, ec);
        return std::nullopt;
    }

    // A failed copy names the side that failed where the error tells it.
    static Side sideOfCopyError(const std::error_code& ec) {
        if (ec == std::errc::no_space_on_device || ec == std::errc::file_too_large ||
            ec == std::errc::read_only_file_system)
            return Side::write;
        return Side::source;
    }

    const SnapshotTarget& target_;
    const SnapshotOptions& options_;
    std::int64_t second_ = 0;  // the second whose name is tried next
    int later_ = 0;            // later seconds tried, their names taken
    platform::FileState before_;
    platform::FileState captured_;  // the source as the capture found it
    platform::PendingFile pending_;
    std::string path_;
    bool replaced_ = false;
    platform::File source_;
    bool madeFolder_ = false;
    bool wroteBack_ = false;
    bool published_ = false;
    std::int64_t begun_ = 0;
};

SnapshotOutcome takeSnapshot(const SnapshotTarget& target, const SnapshotOptions& options) {
    SnapshotInSteps snapshot(target, options);
    if (auto settled = snapshot.compare()) return *settled;
    return snapshot.copy();
}

SnapshotInSteps::SnapshotInSteps(const SnapshotTarget& target, const SnapshotOptions& options)
    : snapshot_(std::make_unique<Snapshot>(target, options)) {}

SnapshotInSteps::~SnapshotInSteps() = default;

std::optional<SnapshotOutcome> SnapshotInSteps::compare(SnapshotInSteps* waiting) {
    return snapshot_->begin(waiting != nullptr ? waiting->snapshot_.get() : nullptr);
}

std::optional<SnapshotOutcome> SnapshotInSteps::capture() { return snapshot_->capture(); }

std::optional<SnapshotOutcome> SnapshotInSteps::nameIfDue() { return snapshot_->nameIfDue(); }

void SnapshotInSteps::nameNoEarlierThan(std::int64_t second) { snapshot_->nameNoEarlierThan(second); }

std::int64_t SnapshotInSteps::second() const { return snapshot_->second(); }

SnapshotOutcome SnapshotInSteps::copy() { return snapshot_->finish(); }

}  // namespace fsnap
