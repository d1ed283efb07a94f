// SPDX-License-Identifier: MIT
// Starting fsnap on POSIX: fork, set up pipes and limits, exec.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "process.hpp"

namespace fsnap::test {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// fsnap started with its standard output and error on pipes, whose read
// ends are here (-1 for one already closed), and no input.
struct Child {
    pid_t pid = -1;
    int fds[2] = {-1, -1};  // standard output, standard error
};

// A pseudo-terminal in raw mode (no LF turned into CR LF), as ends[0] (the
// side the test reads) and ends[1] (the terminal the child writes to).
void openTerminal(int (&ends)[2]) {
    ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(ends[0] != -1 && ::grantpt(ends[0]) == 0 && ::unlockpt(ends[0]) == 0, "posix_openpt");
    ends[1] = ::open(::ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(ends[1] != -1, "open of the terminal");
    termios mode{};
    check(::tcgetattr(ends[1], &mode) == 0, "tcgetattr");
    ::cfmakeraw(&mode);
    check(::tcsetattr(ends[1], TCSANOW, &mode) == 0, "tcsetattr");
}

Child startFsnap(const std::vector<std::string>& args, const RunOptions& options) {
    int outPipe[2];
    int errPipe[2];
    check(::pipe2(outPipe, O_CLOEXEC) == 0, "pipe");
    if (options.errorOnTerminal)
        openTerminal(errPipe);
    else
        check(::pipe2(errPipe, O_CLOEXEC) == 0, "pipe");
    // A reader that is gone before the child writes a byte.
    if (options.closedStdout) {
        ::close(outPipe[0]);
        outPipe[0] = -1;
    }

    const std::string binary = fsnapBinary(options.environment);
    std::vector<std::string> argvStrings{binary};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argvStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    check(pid != -1, "fork");
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        // The child starts with default signal handling, as from a shell.
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
        ::signal(SIGXFSZ, options.fileSizeLimit ? SIG_IGN : SIG_DFL);
        if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
        if (options.fileSizeLimit) {
            rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.openFilesLimit) {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = options.openFilesLimit;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    return {pid, {outPipe[0], errPipe[0]}};
}

// Reads what has come on either open pipe into its sink, waiting at most
// timeout milliseconds (-1: without limit) for something to come; closes a
// pipe at its end. False when nothing came in time or both are closed.
bool readPipes(int (&fds)[2], std::string (&sinks)[2], int timeout) {
    if (fds[0] < 0 && fds[1] < 0) return false;
    pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    const int n = ::poll(polled, 2, timeout);
    if (n == -1) {
        check(errno == EINTR, "poll");
        return true;
    }
    if (n == 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] < 0 || polled[i].revents == 0) continue;
        char buffer[65536];
        const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
        if (got > 0) {
            sinks[i].append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fds[i]);
            fds[i] = -1;
        }
    }
    return true;
}

// Waits for the end of pid and says in result how it ended.
void waitFor(pid_t pid, RunResult& result) {
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1) check(errno == EINTR, "waitpid");
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

std::string fsnapBinary(const std::map<std::string, std::string>& environment) {
    if (const char* path = std::getenv("FSNAP_TEST_BINARY")) return path;
    // Any run with libfaketime preloaded (FAKETIME, or a clock read from a
    // file) takes the build without sanitizers.
    const auto preload = environment.find("LD_PRELOAD");
    const bool faked =
        environment.contains("FAKETIME") ||
        (preload != environment.end() && preload->second.find("faketime") != std::string::npos);
    return faked ? FSNAP_CLOCK_BINARY : FSNAP_BINARY;
}

bool canLimitFileSize() { return true; }

std::optional<std::map<std::string, std::string>> frozenClock(long long unixTime,
                                                              const std::string& timeZone) {
    // libfaketime, preloaded into the child, answers every clock call with
    // this time; "%s" makes it take a plain Unix time, independent of TZ.
    // NO_FAKE_STAT leaves the times that stat() reports alone: they come
    // from the file system's clock, as fsnap expects.
    for (const char* library :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1"}) {
        if (::access(library, R_OK) == 0)
            return std::map<std::string, std::string>{{"LD_PRELOAD", library},
                                                      {"FAKETIME_FMT", "%s"},
                                                      {"FAKETIME", std::to_string(unixTime)},
                                                      {"NO_FAKE_STAT", "1"},
                                                      {"TZ", timeZone}};
    }
    return std::nullopt;
}

std::optional<std::map<std::string, std::string>> tickingClock(long long unixTime,
                                                               const std::string& timeZone) {
    // "@" starts libfaketime's clock at the time and lets it run.
    auto clock = frozenClock(unixTime, timeZone);
    if (clock) (*clock)["FAKETIME"] = "@" + std::to_string(unixTime);
    return clock;
}

std::optional<std::map<std::string, std::string>> fileClock(const std::string& clockFile,
                                                            const std::string& timeZone) {
    auto clock = frozenClock(0, timeZone);
    if (!clock) return clock;
    clock->erase("FAKETIME");
    (*clock)["FAKETIME_TIMESTAMP_FILE"] = clockFile;
    (*clock)["FAKETIME_NO_CACHE"] = "1";
    (*clock)["DONT_FAKE_MONOTONIC"] = "1";
    (*clock)["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    return clock;
}

RunResult runFsnap(const std::vector<std::string>& args, const RunOptions& options) {
    Child child = startFsnap(args, options);
    std::string sinks[2];
    // Both pipes are read until they close, so that neither fills up; a
    // child still running at its limit is killed, which closes them.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(options.runLimitSeconds);
    bool killed = false;
    while (child.fds[0] >= 0 || child.fds[1] >= 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!killed && left <= 0) {
            ::kill(child.pid, SIGKILL);
            killed = true;
        }
        readPipes(child.fds, sinks, killed ? -1 : static_cast<int>(left));
    }
    RunResult result;
    waitFor(child.pid, result);
    result.out = std::move(sinks[0]);
    result.err = std::move(sinks[1]);
    if (killed) {
        std::string command = "fsnap";
        for (const auto& arg : args) command += " " + arg;
        ADD_FAILURE() << command << " was still running after " << options.runLimitSeconds
                      << " s and was killed";
    }
    return result;
}

// Each read of a line reads the child's two pipes until the line is whole
// or its time is up.
struct RunningFsnap::State {
    Child child;
    std::string buffers[2];
    bool ended = false;
    RunResult result;

    using Clock = std::chrono::steady_clock;

    std::optional<std::string> line(int stream, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const std::size_t end = buffers[stream].find('\n');
            if (end != std::string::npos) {
                std::string text = buffers[stream].substr(0, end);
                buffers[stream].erase(0, end + 1);
                return text;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (child.fds[stream] < 0 || left <= 0) return std::nullopt;
            readPipes(child.fds, buffers, static_cast<int>(left));
        }
    }

    void end() {
        if (ended) return;
        waitFor(child.pid, result);
        ended = true;
    }
};

RunningFsnap::RunningFsnap(const std::vector<std::string>& args)
    : state_(std::make_unique<State>(State{startFsnap(args, {}), {}, false, {}})) {}

RunningFsnap::~RunningFsnap() {
    if (!state_->ended) {
        ::kill(state_->child.pid, SIGKILL);
        state_->end();
    }
    for (const int fd : state_->child.fds)
        if (fd >= 0) ::close(fd);
}

std::optional<std::string> RunningFsnap::outLine(std::chrono::milliseconds limit) {
    return state_->line(0, limit);
}

std::optional<std::string> RunningFsnap::errLine(std::chrono::milliseconds limit) {
    return state_->line(1, limit);
}

void RunningFsnap::interrupt(int signal) { check(::kill(state_->child.pid, signal) == 0, "kill"); }

void RunningFsnap::stop() {
    check(::kill(state_->child.pid, SIGSTOP) == 0, "kill");
    int status = 0;
    while (::waitpid(state_->child.pid, &status, WUNTRACED) == -1) check(errno == EINTR, "waitpid");
    check(WIFSTOPPED(status), "stopping fsnap");
}

void RunningFsnap::resume() { check(::kill(state_->child.pid, SIGCONT) == 0, "kill"); }

RunResult RunningFsnap::kill() {
    ::kill(state_->child.pid, SIGKILL);
    return finish();
}

RunResult RunningFsnap::finish() {
    // Both pipes close when fsnap ends; one that is still running after
    // the limit is killed.
    const auto deadline = State::Clock::now() + std::chrono::minutes(1);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - State::Clock::now()).count();
        if (left <= 0 || !readPipes(state_->child.fds, state_->buffers, static_cast<int>(left))) break;
    }
    if (state_->child.fds[0] >= 0 || state_->child.fds[1] >= 0) ::kill(state_->child.pid, SIGKILL);
    state_->end();
    state_->result.out = state_->buffers[0];
    state_->result.err = state_->buffers[1];
    return state_->result;
}

}  // namespace fsnap::test
