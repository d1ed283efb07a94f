// SPDX-License-Identifier: MIT
// Commands that the POSIX test helpers hand to the shell.
#pragma once

#include <string>

namespace fsnap::test {

// The path as one word for the shell, whatever it holds.
inline std::string shellWord(const std::string& path) {
    std::string word = "'";
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace fsnap::test
