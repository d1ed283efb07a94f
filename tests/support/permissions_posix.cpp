// SPDX-License-Identifier: MIT
#include "permissions_posix.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "file_bytes.hpp"

namespace fsnap::test {
namespace {

namespace fs = std::filesystem;

// Capabilities that let root read and write past permission bits.
const char* const setprivWithoutOverride =
    "setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search";

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace

unsigned modeOf(const std::string& path) {
    struct stat info {};
    // One above the mask, 010000 cannot equal the mode of a file that stat could read.
    if (::stat(path.c_str(), &info) != 0) return 07777 + 1;
    return info.st_mode & 07777;
}

std::string octal(unsigned mode) {
    // Room for the five digits "10000" that modeOf's failure value gives, besides the usual four.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

std::string permissionsUntestable() {
    // An ordinary user never gets as far as the setpriv probe, because the bits already hold
    // there.
    if (runningAsRoot() && std::system("setpriv --version >/dev/null 2>&1") != 0)
        return "root ignores permission bits, and setpriv (util-linux) is missing to run fsnap without that "
               "power";
    return {};
}

RunResult runHeldToPermissions(const std::vector<std::string>& args, const RunOptions& options) {
    if (!runningAsRoot()) return runFsnap(args, options);
    // Looked up before the variable below is set; afterwards fsnapBinary would return the script,
    // which would then exec itself.
    const std::string binary = fsnapBinary(options.environment);
    // The process id keeps test processes running side by side from sharing a script.
    const fs::path script = fs::temp_directory_path() / ("fsnap-setpriv-" + std::to_string(::getpid()));
    writeFile(script,
              std::string("#!/bin/sh\nexec ") + setprivWithoutOverride + " '" + binary + "' \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    const char* const variable = "FSNAP_TEST_BINARY";
    std::optional<std::string> previous;
    // Copied into a string, since setenv may invalidate the pointer that getenv returned.
    if (const char* value = std::getenv(variable)) previous = value;
    ::setenv(variable, script.c_str(), 1);
    // runFsnap finds its program through fsnapBinary, so it starts the script with args, which
    // "$@" hands on unsplit.
    RunResult run = runFsnap(args, options);
    if (previous)
        ::setenv(variable, previous->c_str(), 1);
    else
        ::unsetenv(variable);
    fs::remove(script);
    return run;
}

}  // namespace fsnap::test
