// SPDX-License-Identifier: MIT
// One snapshot of a file, step by step, and how it ends (snapshot.cpp).
// Each operation opens and closes its own files and returns its first
// failure as a std::error_code, or an outcome that says how it ended; none
// prints or throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "files/target.hpp"

namespace fsnap {

// Why a snapshot was not made: which side failed, and the reason.
struct SnapshotFailure {
    enum class Side {
        source,   // opening or reading the file, or what the file is
        folder,   // making the snapshot folder
        history,  // reading the snapshot folder for the newest snapshot
        write,    // writing the snapshot into its folder
        other,    // the snapshot as a whole (changes, names)
    };
    Side side = Side::other;
    std::error_code error{};
    // Why the unfinished snapshot could not be removed again, if it could
    // not: it then stays in the folder under its hidden name.
    std::error_code leftover{};
};

// How one snapshot ended.
struct SnapshotOutcome {
    enum class Kind {
        made,      // a new snapshot
        replaced,  // a new snapshot in place of one taken in the same second
        skipped,   // none needed: the newest snapshot holds the file's bytes
        passedBy,  // none: a file inside a walked tree was a link when opened
        failed,    // none made; failure says why
    };
    Kind kind = Kind::failed;
    // The snapshot made or replaced; when skipped, the newest snapshot.
    std::string path;
    SnapshotFailure failure{};
    // The bytes copied into a snapshot made or replaced.
    std::uint64_t bytes = 0;
};

struct SnapshotOptions {
    // Take no snapshot when the newest one holds the same bytes as the file.
    bool onlyIfChanged = false;
    // Replace no snapshot, not even one of the same second: its name goes to
    // a later second's snapshot instead.
    bool neverReplace = false;
    // Leave the syncs of the data, of the new name and of a new snapshot
    // folder to the caller (a SnapshotBatch), which makes many snapshots
    // durable at once; the snapshot is not reported before that.
    bool shareSyncs = false;
};

struct SnapshotFolder;

// One snapshot, in order: check the source, (with onlyIfChanged, compare it
// with the newest snapshot), make the folder, copy into a pending file,
// check the source did not change (copying again if it did), sync, name
// it, sync the folder. The stamp is the clock's (dateTimeNow). A snapshot
// name already taken by a file from this second or the one before is
// replaced (unless neverReplace; see sameMoment); one taken by an older
// snapshot is kept and a later second's stamp is used. On failure the disk
// is left as it was found, a folder made for this snapshot included.
// Two steps, for a caller that acts between them (list mode's progress line
// with --changed): compare checks the source and, with onlyIfChanged,
// compares it with the newest snapshot, giving the outcome when that
// settles it (skipped, passedBy or failed); copy takes the rest of the
// steps, and is called only when compare gave nothing. The snapshot folder
// is listed once, by compare; folder() is that listing, with the new
// snapshot in it, for thinning the history after it (keepAfterSnapshot).
// target and options must outlive it.
class Snapshot {
public:
    Snapshot(const SnapshotTarget& target, const SnapshotOptions& options);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    std::optional<SnapshotOutcome> compare(Snapshot* waiting = nullptr);
    SnapshotOutcome copy();
    [[nodiscard]] const SnapshotFolder& folder() const;

    // copy in two steps, for --watch, which names a version only once its
    // second has come and meanwhile captures the next: capture copies and
    // syncs the file, giving the outcome when that failed; nameIfDue names
    // it once the second of its name has come (giving the outcome), and
    // gives nothing while it waits. compare with waiting (a capture of the
    // same file that waits for its name) compares with that capture instead
    // of the newest snapshot. nameNoEarlierThan keeps the name from the
    // seconds before second, which the captures before it take; second is
    // the one its name is to have.
    std::optional<SnapshotOutcome> capture();
    std::optional<SnapshotOutcome> nameIfDue();
    // nameIfDue, waiting for the second of the name when it has not come.
    SnapshotOutcome nameWhenDue();
    // With shareSyncs: the captured pending file (named or not), and
    // whether this snapshot made its snapshot folder, whose entry in the
    // folder above is then to be synced too.
    platform::File& pendingFile();
    [[nodiscard]] bool madeFolder() const;
    // Gives up the snapshot for failure (a shared sync that failed): its
    // pending file goes, unless it is named already; the failed outcome.
    SnapshotOutcome discard(const SnapshotFailure& failure);
    void nameNoEarlierThan(std::int64_t second);
    [[nodiscard]] std::int64_t second() const;

private:
    struct Steps;
    std::unique_ptr<Steps> steps_;
};

// Both steps of a Snapshot, for a caller that needs nothing in between.
SnapshotOutcome takeSnapshot(const SnapshotTarget& target, const SnapshotOptions& options = {});

}  // namespace fsnap
