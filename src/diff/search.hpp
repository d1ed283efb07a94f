// SPDX-License-Identifier: MIT
// The search at the heart of the diff, on sequences of integers: which
// elements of one sequence to delete and of the other to insert so that the
// rest pair up in order, as few as the cost limit allows. Knows nothing of
// lines or text.
#pragma once

#include <cstddef>
#include <vector>

#include "diff/line_codes.hpp"

namespace fsnap {

// A flag per element of each sequence: 1 for an element deleted from a or
// inserted into b, 0 for one paired with an equal element of the other.
struct ElementChanges {
    std::vector<char> deleted;   // a's
    std::vector<char> inserted;  // b's
};

// The changes that turn a into b. Codes are small numbers (dense from 0, as
// codeLines gives them). An element the other sequence lacks is a change in
// every answer; Myers' search pairs up the rest. A search that takes
// costLimit edit steps without finishing settles for the furthest point
// reached, so that the answer is still correct but may change more than the
// fewest elements. 0: at least 4096, more for over 16 million elements
// (about the square root of their count). Each run of changes is then slid
// to join its neighbours and line up with the other side's, keeping their
// number.
ElementChanges changedElements(const std::vector<LineCode>& a, const std::vector<LineCode>& b,
                               std::size_t costLimit = 0);

}  // namespace fsnap
