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

}  // namespace fsnap::test
