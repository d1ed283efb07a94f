// SPDX-License-Identifier: MIT
// One restore, step by step: find the snapshot among the file's snapshots,
// look at the file, keep what it holds, put the snapshot's bytes in its
// place.
#include "files/restore.hpp"

#include "files/copy.hpp"
#include "files/errors.hpp"
#include "files/file_data.hpp"
#include "files/history.hpp"
#include "files/snapshot.hpp"
#include "files/target.hpp"
#include "platform/file.hpp"

namespace fsnap {
namespace {

using Kind = RestoreOutcome::Kind;
using Before = RestoreOutcome::Before;
using Step = RestoreFailure::Step;

// Times what the file holds is kept before a file that keeps being written
// to is given up, with nothing changed.
constexpr int keepAttempts = 3;

RestoreOutcome failed(Step step, std::error_code error, SnapshotFailure kept = {}) {
    RestoreOutcome outcome;
    outcome.failure = {step, error, kept};
    return outcome;
}

}  // namespace

RestoreOutcome restoreSnapshot(const SnapshotTarget& target, const std::string& snapshotName) {
    // The snapshot is one of those the history lists, by the same rule, and
    // it is read through the snapshot folder that was listed.
    SnapshotFolder folder;
    SnapshotInfo snapshot;
    std::error_code error;
    switch (findSnapshot(target, snapshotName, folder, snapshot, error)) {
        case SnapshotLookup::found:
            break;
        case SnapshotLookup::folderFailed:
            return failed(Step::history, error);
        case SnapshotLookup::notSnapshot:
            return failed(Step::notSnapshot, error);
    }
    // Inside a walked tree the file is reached through the handle of its
    // folder, never through a link; a file the user named, by its path.
    const bool inTree = static_cast<bool>(target.at);

    RestoreOutcome outcome;
    outcome.snapshot = snapshot.path;
    // A program may write to the file between the moment its bytes are
    // kept and the moment they are replaced: the copy looks at it again
    // just before its rename, and what was written is then kept in turn.
    for (int attempt = 1;; ++attempt) {
        // A file that is gone is made again; anything but a plain file in
        // its place is refused, a FIFO without waiting on it.
        platform::File file;
        platform::FileState state;
        const auto opened = openFileOf(target, file, state);
        if (opened && opened != std::errc::no_such_file_or_directory) return failed(Step::file, opened);
        if (!opened) {
            if (state.size == snapshot.size) {
                bool same = false;
                if (auto ec = sameBytesIn(file, folder.folder, snapshot.name, same))
                    return failed(Step::compare, ec);
                if (same) {
                    outcome.kind = Kind::unchanged;
                    return outcome;
                }
            }
            file.close();
            // What the file holds is kept first, unless its newest snapshot
            // holds it. The new snapshot replaces none, not even the one
            // being restored should it be of this very second.
            SnapshotOptions options;
            options.onlyIfChanged = true;
            options.neverReplace = true;
            const SnapshotOutcome kept = takeSnapshot(target, options);
            if (kept.kind == SnapshotOutcome::Kind::failed) return failed(Step::keep, {}, kept.failure);
            // The file turned into a link since it was opened: it is not
            // written through.
            if (kept.kind == SnapshotOutcome::Kind::passedBy)
                return failed(Step::file, std::make_error_code(std::errc::too_many_symbolic_link_levels));
            // The first look decides: a file kept anew on a later attempt
            // still had its bytes kept now.
            if (attempt == 1 || kept.kind != SnapshotOutcome::Kind::skipped) {
                outcome.before =
                    kept.kind == SnapshotOutcome::Kind::skipped ? Before::keptAlready : Before::keptNow;
                outcome.keptIn = kept.path;
            }
        }
        platform::File source;
        auto ec = platform::openForReadingIn(folder.folder, snapshot.name, source);
        if (!ec) {
            const platform::FileState* kept = opened ? nullptr : &state;
            ec = inTree ? copyFileContentsIn(source, *target.at, target.name, kept)
                        : copyFileContents(source, target.source, kept);
        }
        if (!ec) break;
        if (ec != Error::changedSinceKept || attempt == keepAttempts) return failed(Step::write, ec);
    }
    outcome.kind = Kind::restored;
    return outcome;
}

RestoreOutcome restoreNamed(std::string_view path) {
    SnapshotArgument argument;
    RestoreOutcome outcome;
    if (auto ec = snapshotArgumentOf(path, argument))
        outcome = failed(Step::notSnapshot, ec);
    else
        outcome = restoreSnapshot(argument.target, argument.fileName);
    outcome.argument = std::move(argument);
    return outcome;
}

}  // namespace fsnap
