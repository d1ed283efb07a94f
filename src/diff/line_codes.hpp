// SPDX-License-Identifier: MIT
// The first step of the diff: two texts as lines, their common start and end
// set aside (but for the lines of context around the rest), and each line
// between given a code, so that equal lines, and only they, share one. Pure
// functions of bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fsnap {

// A code for a line's text: equal lines, and only they, have equal codes.
using LineCode = std::uint32_t;

// The lines of one side that the diff looks at, as offsets into its bytes.
struct Lines {
    std::string_view bytes;
    std::vector<std::size_t> starts;  // where each line starts, then where the last one ends

    [[nodiscard]] std::size_t count() const { return starts.size() - 1; }
    [[nodiscard]] std::string_view line(std::size_t i) const {
        return bytes.substr(starts[i], starts[i + 1] - starts[i]);
    }
};

// The lines of bytes from begin to end, which start and end at line
// boundaries. A line ends at LF (a CR before it belongs to the line).
Lines splitLines(std::string_view bytes, std::size_t begin, std::size_t end);

// Two texts as the diff sees them.
struct CodedLines {
    // The lines to be shown: those compared, and around them up to context
    // lines of the common start and end. a and b share their first line's
    // number in their texts, firstLine (from 0), and their first lead and
    // last trail lines, which are common and not compared.
    Lines a;
    Lines b;
    std::size_t firstLine = 0;
    std::size_t lead = 0;
    std::size_t trail = 0;
    // The codes of the lines compared (a's from lead to a.count() - trail,
    // and b's alike), numbered from 0 in the order the texts first show them.
    // When the two hold more lines than there are codes (4 GiB of text or
    // more) they have none: coded is false, and every line compared counts as
    // changed.
    bool coded = true;
    std::vector<LineCode> aCodes;
    std::vector<LineCode> bCodes;
};

// The lines of oldBytes and newBytes, which differ, with context lines of
// their common start and end kept around the rest, and codes for the rest.
CodedLines codeLines(std::string_view oldBytes, std::string_view newBytes, std::size_t context);

}  // namespace fsnap
