// SPDX-License-Identifier: MIT
// A strict reader of unified diffs for tests: applies one to the old text
// the way `patch` would, without offsets or fuzz, and checks the shape that
// `diff -u` gives them on the way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fsnap::test {

// The text split after each LF; a last line without LF is a line too.
std::vector<std::string> splitLines(std::string_view text);

struct AppliedDiff {
    std::string error;         // why the diff does not apply or is ill-formed; empty when it applied
    std::string bytes;         // the old text with the diff applied
    std::size_t deleted = 0;   // the '-' lines
    std::size_t inserted = 0;  // the '+' lines
};

// Applies diff to old. An empty diff leaves old as it is. Otherwise the diff
// must be "--- " and "+++ " lines and then hunks in order, each with a header
// "@@ -a,b +c,d @@" whose counts and line numbers are right (",b" left out
// for one line; for none, a is the line before), lines that start with ' ',
// '-' or '+' and a "\ No newline at end of file" line only after a line
// without LF. The ' ' and '-' lines must be old's lines at that place. Each
// hunk has changes, three lines of context around them (fewer only at the
// start or end of old) and no more than six unchanged lines in a row; the
// hunks neither touch nor overlap.
AppliedDiff applyUnifiedDiff(std::string_view old, std::string_view diff);

}  // namespace fsnap::test
