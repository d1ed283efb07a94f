// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "patch_program.hpp"
#include "shell_posix.hpp"

namespace fsnap::test {

// Runs patch through the shell with its output discarded and judges it by the exit status alone;
// file names go through shellWord before they join a command line.
std::string patchUnavailable() {
    // Being static, the lookup runs once per process and later calls reuse its answer.
    static const std::string why =
        std::system("command -v patch >/dev/null 2>&1") == 0 ? "" : "the patch program is not installed";
    return why;
}

bool applyWithPatch(const std::string& old, const std::string& diff, const std::string& out) {
    // No backup files, no questions, and the diff's own names ignored.
    const std::string command = "patch --quiet --batch --no-backup-if-mismatch -o " + shellWord(out) + " " +
                                shellWord(old) + " <" + shellWord(diff) + " >/dev/null 2>&1";
    // A refused hunk makes patch exit with 1, and a shell that cannot be started gives -1; both
    // count as false.
    return std::system(command.c_str()) == 0;
}

bool applyByHeaders(const std::string& diff) {
    const std::string command =
        "patch -p0 --quiet --batch --no-backup-if-mismatch <" + shellWord(diff) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace fsnap::test
