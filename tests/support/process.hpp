// SPDX-License-Identifier: MIT
// Runs the built fsnap as a user would, in the current directory, and
// collects what it printed and how it ended.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fsnap::test {

struct RunOptions {
    // Extra environment variables for the child (added to the test's own).
    std::map<std::string, std::string> environment;
    // Hand the child a standard output whose reader is already gone.
    bool closedStdout = false;
    // Lower the child's file-size limit to this many bytes (0 = off); only
    // where canLimitFileSize() says so.
    unsigned long long fileSizeLimit = 0;
    // The child's umask; -1 keeps the test's own (POSIX only).
    int umask = -1;
};

struct RunResult {
    int exitCode = -1;  // the exit status, or -1 when the process did not exit normally
    int signal = 0;     // the signal that ended it, if any (POSIX)
    std::string out;    // standard output, bytes as written
    std::string err;    // standard error, bytes as written
};

// Runs the fsnap binary with the given arguments (program name added).
RunResult runFsnap(const std::vector<std::string>& args, const RunOptions& options = {});

// Whether RunOptions::fileSizeLimit can be honoured here (not on Windows).
bool canLimitFileSize();

// Environment that makes the child's clock stand still at the given Unix
// time, read in the given time zone; nullopt where this cannot be done.
// File times stay the file system's own.
std::optional<std::map<std::string, std::string>> frozenClock(long long unixTime,
                                                              const std::string& timeZone);

// The same, but the clock starts at that time when the child starts and
// ticks on from there.
std::optional<std::map<std::string, std::string>> tickingClock(long long unixTime,
                                                               const std::string& timeZone);

// Why a test skips where neither clock can be had.
inline const char* const clockUnavailable =
    "cannot set fsnap's clock here (needs libfaketime: Debian package faketime)";

// The path of the fsnap binary under test.
std::string fsnapBinary();

}  // namespace fsnap::test
