// SPDX-License-Identifier: MIT
// --status's file service: whether a file is protected, that is, whether
// its newest snapshot holds its bytes.
#pragma once

#include <string_view>
#include <system_error>

#include "files/target.hpp"

namespace fsnap {

struct StatusOutcome {
    enum class Kind {
        kept,       // its newest snapshot holds its bytes
        changed,    // its bytes differ from its newest snapshot's
        untracked,  // it has no snapshot
        deleted,    // it is gone; its history is left
        failed,     // error says why there is no answer
    };
    Kind kind = Kind::failed;
    SnapshotTarget target;
    std::error_code error;
};

// Where the file that name (as given) stands: its snapshots are listed, and
// the file and its newest snapshot are read and compared only when what the
// system keeps about both cannot prove them equal (provenUnchanged). A name
// with neither a file nor snapshots, or that names no plain file, fails.
// at is the folder that holds the file when a walk has it open.
StatusOutcome statusOf(std::string_view name, const platform::SharedFolder& at = {});

}  // namespace fsnap
