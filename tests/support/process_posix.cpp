// SPDX-License-Identifier: MIT
// Starting fsnap on POSIX: fork, set up pipes and limits, exec.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "process.hpp"

namespace fsnap::test {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// Reads both pipes until they close, without letting either fill up.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) == -1) {
            check(errno == EINTR, "poll");
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

std::string fsnapBinary() {
    if (const char* path = std::getenv("FSNAP_TEST_BINARY")) return path;
    return FSNAP_BINARY;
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

RunResult runFsnap(const std::vector<std::string>& args, const RunOptions& options) {
    int outPipe[2];
    int errPipe[2];
    check(::pipe2(outPipe, O_CLOEXEC) == 0 && ::pipe2(errPipe, O_CLOEXEC) == 0, "pipe");
    if (options.closedStdout) {
        ::close(outPipe[0]);
        outPipe[0] = -1;
    }

    const std::string binary = fsnapBinary();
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
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, options.fileSizeLimit ? SIG_IGN : SIG_DFL);
        if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
        if (options.fileSizeLimit) {
            rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    RunResult result;
    if (outPipe[0] == -1) {
        // Only the error pipe to read; give the drain a closed stand-in.
        int dummy[2];
        check(::pipe2(dummy, O_CLOEXEC) == 0, "pipe");
        ::close(dummy[1]);
        outPipe[0] = dummy[0];
    }
    drain(outPipe[0], errPipe[0], result.out, result.err);

    int status = 0;
    while (::waitpid(pid, &status, 0) == -1) check(errno == EINTR, "waitpid");
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace fsnap::test
