// SPDX-License-Identifier: MIT
// Putting a snapshot back in place of its file, after keeping what the file
// holds now.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "files/naming.hpp"
#include "files/snapshot.hpp"
#include "files/target.hpp"

namespace fsnap {

// Why a restore did not happen: which step failed, and the reason.
struct RestoreFailure {
    enum class Step {
        notSnapshot,  // the snapshot named is none of the file's snapshots
        history,      // reading the snapshot folder
        file,         // reading the file, or what the file is
        compare,      // comparing the file with the snapshot
        keep,         // the snapshot of what the file holds: kept says why
        write,        // putting the snapshot's bytes in place of the file
    };
    Step step = Step::file;
    std::error_code error{};
    SnapshotFailure kept{};  // Step::keep
};

// How one restore ended.
struct RestoreOutcome {
    enum class Kind {
        restored,   // the file now holds the snapshot's bytes
        unchanged,  // the file already held them: nothing was done
        failed,     // nothing was put in place; failure says why
    };
    // Where what the file held before is kept, when restored.
    enum class Before {
        keptNow,      // in a snapshot taken for the restore: keptIn
        keptAlready,  // in the file's newest snapshot: keptIn
        absent,       // nowhere: there was no file
    };
    Kind kind = Kind::failed;
    Before before = Before::absent;
    SnapshotArgument argument;  // what the snapshot's path names (restoreNamed)
    std::string snapshot;       // the snapshot restored, as the history names it
    std::string keptIn;
    RestoreFailure failure{};
};

// Puts the snapshot of target whose file name is snapshotName back in place
// of target's file, in order: find it among the file's snapshots (nothing
// else in the folder is ever restored); leave a file that already holds its
// bytes as it is; keep what the file holds in a new snapshot unless its
// newest snapshot holds that already (taken as takeSnapshot does,
// replacing no snapshot); then copy the snapshot's bytes onto the
// file with copyFileContents. A file that is gone is created. When keeping
// what the file holds fails, nothing is changed.
RestoreOutcome restoreSnapshot(const SnapshotTarget& target, const std::string& snapshotName);

// Restores the snapshot at path (as --list shows it) onto its file, by
// restoreSnapshot; a path that names no snapshot fails at Step::notSnapshot.
RestoreOutcome restoreNamed(std::string_view path);

}  // namespace fsnap
