// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "patch_program.hpp"

namespace fsnap::test {
namespace {

// A path as one word for the shell.
std::string quoted(const std::string& path) {
    std::string word = "'";
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

std::string patchUnavailable() {
    static const std::string why =
        std::system("command -v patch >/dev/null 2>&1") == 0 ? "" : "the patch program is not installed";
    return why;
}

bool applyWithPatch(const std::string& old, const std::string& diff, const std::string& out) {
    // No backup files, no questions, and the diff's own names ignored.
    const std::string command = "patch --quiet --batch --no-backup-if-mismatch -o " + quoted(out) + " " +
                                quoted(old) + " <" + quoted(diff) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace fsnap::test
