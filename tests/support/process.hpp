// SPDX-License-Identifier: MIT
// Runs the built fsnap as a user would, in the current directory, and
// collects what it printed and how it ended.
#pragma once

#include <chrono>
#include <map>
#include <memory>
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
    // Lower the child's soft limit of open files to this many (0 = off;
    // POSIX only), its hard limit left as it is.
    unsigned long long openFilesLimit = 0;
    // The child's umask; -1 keeps the test's own (POSIX only).
    int umask = -1;
    // Give the child a terminal (a pseudo-terminal in raw mode) as standard
    // error instead of a pipe; what it writes there comes back in err
    // (POSIX only).
    bool errorOnTerminal = false;
    // How long the child may run before it is taken as hung: it is then
    // killed, and the test fails saying so.
    unsigned runLimitSeconds = 60;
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

// The same, but the clock stands at the Unix time written in clockFile,
// read anew at every call, so that a test moves it on by rewriting the
// file. The monotonic clock runs on: --watch measures its settle time on it.
std::optional<std::map<std::string, std::string>> fileClock(const std::string& clockFile,
                                                            const std::string& timeZone);

// Why a test skips where neither clock can be had.
inline const char* const clockUnavailable =
    "cannot set fsnap's clock here (needs libfaketime: Debian package faketime)";

// The path of the fsnap binary under test, for a run with the given extra
// environment: FSNAP_TEST_BINARY when set, else the build's fsnap. A build
// with sanitizers has a second fsnap, built from the same sources without
// them, for the runs whose clock libfaketime sets (see tests/CMakeLists.txt).
std::string fsnapBinary(const std::map<std::string, std::string>& environment = {});

// How long a test waits for a line that fsnap is to write at once: only a
// broken run waits this long.
inline constexpr std::chrono::seconds lineWait{30};

// fsnap running beside the test, as fsnap --watch runs: what it writes is
// read line by line as it comes, each read with a time limit, so that a
// test waits for what fsnap says instead of for a fixed time. It runs in
// the current directory, with no input; it is killed if it still runs
// when this goes away.
class RunningFsnap {
public:
    explicit RunningFsnap(const std::vector<std::string>& args);
    ~RunningFsnap();
    RunningFsnap(const RunningFsnap&) = delete;
    RunningFsnap& operator=(const RunningFsnap&) = delete;

    // The next whole line on standard output, or standard error, without
    // its LF; nothing when none came within limit or the stream ended.
    std::optional<std::string> outLine(std::chrono::milliseconds limit = lineWait);
    std::optional<std::string> errLine(std::chrono::milliseconds limit = lineWait);

    // Interrupts it: sends the signal (POSIX); on Windows a Ctrl+C to the
    // console it shares with the test, which must let Ctrl+C pass itself.
    void interrupt(int signal);

    // POSIX only: stops it (SIGSTOP) and returns once it stands still, and
    // lets it go on again.
    void stop();
    void resume();

    // Waits for its end (a minute at most: it is killed then) and says how
    // it ended; out and err hold what was not read as lines.
    RunResult finish();

    // Ends it at once, as a kill does, and says what it wrote that was not
    // read as lines.
    RunResult kill();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace fsnap::test
