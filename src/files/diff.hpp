// SPDX-License-Identifier: MIT
// --diff's file service: a file and one of its snapshots, each read whole,
// compared as a unified diff from the snapshot to the file.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "files/history.hpp"
#include "files/target.hpp"

namespace fsnap {

// Why a comparison did not happen: which side failed, and the reason.
struct DiffFailure {
    enum class Side {
        name,      // the name given names no file (snapshotTargetOf, snapshotArgumentOf)
        file,      // opening or reading the file, or what the file is
        folder,    // reading the snapshot folder
        history,   // the file has no snapshot to compare with (Error::noSnapshots)
        snapshot,  // opening or reading the snapshot, or what it is
    };
    Side side = Side::file;
    std::error_code error{};
};

// How one comparison ended.
struct DiffOutcome {
    enum class Kind {
        same,       // the snapshot holds the file's bytes
        different,  // text shows how they differ
        failed,     // failure says why there is no answer
    };
    Kind kind = Kind::failed;
    // The file compared, as a name to show (the name given, or the file of
    // the snapshot given), and its snapshot folder as its target has it.
    std::string file;
    std::string folder;
    // The snapshot compared (or the one that failed), as --list shows it:
    // the snapshot folder as the target has it, the separator, its name.
    std::string snapshot;
    // What the snapshot was compared with, as the diff labels it: the file
    // as given, or the newer snapshot's path when two snapshots were.
    std::string label;
    // The unified diff that turns the snapshot into the file, both labelled
    // with their paths; empty when either looks binary (binary), which no
    // diff is made of.
    std::string text;
    bool binary = false;
    DiffFailure failure{};
};

// Compares the file of target with its newest snapshot; fileLabel names the
// file in the diff (the name as the user gave it).
DiffOutcome diffWithNewest(const SnapshotTarget& target, std::string_view fileLabel);

// Compares the snapshot named snapshotName (a stamp, "_" and the file's
// name) in target's snapshot folder with target's file. Only one of the
// file's snapshots is compared: anything else by that name is refused
// (whyNoSnapshot says why).
DiffOutcome diffWithSnapshot(const SnapshotTarget& target, std::string_view snapshotName,
                             std::string_view fileLabel);

// Compares two snapshots of one file, read through its snapshot folder as
// it was read (readSnapshotFolder), the diff turning older into newer.
DiffOutcome diffSnapshots(const SnapshotFolder& folder, const SnapshotInfo& older, const SnapshotInfo& newer);

// Compares what name (as given) names: a snapshot's path (snapshotArgumentOf)
// with its file, anything else as a file with its newest snapshot. at is
// the folder that holds the file when a walk has it open.
DiffOutcome diffNamed(std::string_view name, const platform::SharedFolder& at = {});

}  // namespace fsnap
