// SPDX-License-Identifier: MIT
// --diff --at: a file as it was at a moment against the file now, or as it
// was at another moment, the way diff -r compares two folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "files/diff.hpp"
#include "files/target.hpp"

namespace fsnap {

struct DiffAtOutcome {
    enum class Kind {
        neither,     // no snapshot at the first moment, and nothing at the second (or now)
        onlyFirst,   // a snapshot at the first moment, and nothing at the second (or now)
        onlySecond,  // no snapshot at the first moment, but one at the second (or the file now)
        compared,    // both are there: diff says how they compare
    };
    Kind kind = Kind::neither;
    SnapshotTarget target;
    std::error_code error;  // the name names no file, or its history cannot be read
    DiffOutcome diff;
};

// Compares the snapshot of the file that name (as given) names at first
// (seconds since 1970; snapshotAt) with its snapshot at second, or without
// second with the file now (labelled name). at is the folder that holds
// the file when a walk has it open.
DiffAtOutcome diffAt(std::string_view name, std::int64_t first, std::optional<std::int64_t> second,
                     const platform::SharedFolder& at = {});

}  // namespace fsnap
