// SPDX-License-Identifier: MIT
// The system's own patch program, which applies fsnap's diffs in the
// end-to-end tests as a user would.
#pragma once

#include <string>

namespace fsnap::test {

// Why patch cannot be run here; empty where it can.
std::string patchUnavailable();

// Applies the unified diff in the file diff to the file old with patch,
// writing the result to the file out (old stays as it is); false when patch
// refused or failed.
bool applyWithPatch(const std::string& old, const std::string& diff, const std::string& out);

// Applies the unified diff in the file diff with patch -p0 in the current
// folder, patch choosing the file from the diff's header lines as a user's
// "patch -p0 < change.diff" does; false when patch refused or failed.
bool applyByHeaders(const std::string& diff);

}  // namespace fsnap::test
