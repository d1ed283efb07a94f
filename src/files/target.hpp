// SPDX-License-Identifier: MIT
// Where the snapshots of one file go (naming.hpp makes one of a name).
#pragma once

#include <string>

#include "platform/folder.hpp"

namespace fsnap {

// Where the snapshots of one file go.
struct SnapshotTarget {
    std::string source;  // the file, as the system is to open it
    std::string parent;  // the folder that holds the file ("." for the current one)
    std::string folder;  // its snapshot folder, beside it
    std::string name;    // the file's own name, which ends every snapshot's name
    // The folder that holds the file, when a walk has it open already: the
    // file and its snapshot folder are then reached through it, never by
    // their paths. Empty for a name the user gave, whose folder is opened
    // by its path (links followed, as the user named it).
    platform::SharedFolder at{};
};

}  // namespace fsnap
