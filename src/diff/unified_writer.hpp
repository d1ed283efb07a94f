// SPDX-License-Identifier: MIT
// The last step of the diff: the lines of two texts and which of them
// changed, written as a unified diff, as `diff -u` writes it and `patch`
// applies it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "diff/line_codes.hpp"

namespace fsnap {

// The lines of context a hunk shows around its changes.
inline constexpr std::size_t contextLines = 3;

// "--- OLDLABEL" and "+++ NEWLABEL", then a hunk for each run of changes,
// with contextLines lines of context, merged when their contexts touch.
// deleted and inserted flag the lines of a and b (1: changed; the others pair
// up in order); firstLine is the number (from 0) of their first line in
// their texts. A last line without LF is followed by "\ No newline at end
// of file".
std::string unifiedText(std::string_view oldLabel, std::string_view newLabel, const Lines& a, const Lines& b,
                        const std::vector<char>& deleted, const std::vector<char>& inserted,
                        std::size_t firstLine);

}  // namespace fsnap
