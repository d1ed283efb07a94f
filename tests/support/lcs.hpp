// SPDX-License-Identifier: MIT
// The oracle of the diff tests: the length of the longest common subsequence
// of two sequences, by the plain quadratic table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace fsnap::test {

template <typename T>
std::size_t longestCommonSubsequence(const std::vector<T>& x, const std::vector<T>& y) {
    std::vector<std::vector<std::size_t>> common(x.size() + 1, std::vector<std::size_t>(y.size() + 1, 0));
    for (std::size_t i = 1; i <= x.size(); ++i) {
        for (std::size_t j = 1; j <= y.size(); ++j) {
            common[i][j] = x[i - 1] == y[j - 1] ? common[i - 1][j - 1] + 1
                                                : std::max(common[i - 1][j], common[i][j - 1]);
        }
    }
    return common[x.size()][y.size()];
}

}  // namespace fsnap::test
