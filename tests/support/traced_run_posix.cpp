// SPDX-License-Identifier: MIT
// Running fsnap under strace: fork, exec strace with fsnap, read its log.
#include "traced_run_posix.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fsnap::test {
namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const stopped = "--- stopped by SIGSTOP ---";

// A generous bound for things that happen at once unless something is
// broken; only a broken run ever waits this long.
constexpr auto deadline = std::chrono::seconds(60);

}  // namespace

std::string straceUnavailable() {
    static const std::string why = [] {
        if (std::system("command -v strace >/dev/null 2>&1") != 0)
            return std::string("strace is not installed");
        // ptrace may be forbidden (a container's seccomp profile, Yama).
        if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
            return std::string("strace cannot trace a process here (ptrace not allowed)");
        return std::string();
    }();
    return why;
}

std::vector<std::string> holdAt(const std::string& syscall, int when) {
    return {"-e", "inject=" + syscall + ":signal=SIGSTOP:when=" + std::to_string(when)};
}

// The stop breaks into the call, which the kernel then starts again: that
// second entry counts as a call too, and must not be held again.
std::vector<std::string> holdAtEvery(const std::string& syscall) {
    return {"-e", "inject=" + syscall + ":signal=SIGSTOP:when=1+2"};
}

int countLines(const std::string& log, const std::string& text) {
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

TracedRun::TracedRun(const std::vector<std::string>& args, const TracedOptions& options) {
    const auto here = std::filesystem::current_path();
    logPath_ = (here / "strace.log").string();
    outPath_ = (here / "fsnap.out").string();
    errPath_ = (here / "fsnap.err").string();
    // A log left by an earlier run here must not be taken for this one's.
    for (const auto& path : {logPath_, outPath_, errPath_}) std::filesystem::remove(path);

    // Every process and thread is logged with its id first (-f).
    std::vector<std::string> argvStrings{"strace", "-f", "-o", logPath_};
    argvStrings.insert(argvStrings.end(), options.strace.begin(), options.strace.end());
    // LeakSanitizer cannot work under ptrace and would fail every traced run
    // of a sanitizer build; the untraced runs still check for leaks.
    auto environment = options.environment;
    if (!environment.contains("ASAN_OPTIONS")) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    }
    for (const auto& [name, value] : environment) {
        argvStrings.emplace_back("-E");
        argvStrings.push_back(name + "=" + value);
    }
    argvStrings.push_back("--");
    argvStrings.push_back(fsnapBinary(options.environment));
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argvStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    strace_ = ::fork();
    if (strace_ == -1) throw std::runtime_error("fork failed");
    if (strace_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // fsnap starts with default signal handling, as from a shell.
        for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
        // strace hands an ignored signal on to fsnap as it is.
        for (const int number : options.ignored) ::signal(number, SIG_IGN);
        if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
        ::execvp("strace", argv.data());
        ::_exit(127);
    }
}

TracedRun::~TracedRun() {
    if (finished_) return;
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    ::kill(strace_, SIGKILL);
    int status = 0;
    while (::waitpid(strace_, &status, 0) == -1 && errno == EINTR) {
    }
}

std::string TracedRun::log() const { return readWhole(logPath_); }

// fsnap is the child of strace that runs another program than strace (strace
// also starts short-lived children of its own, to try the system's
// tracing); the log's first line may be a thread's.
void TracedRun::readPid() {
    if (pid_ > 0) return;
    const std::string id = std::to_string(strace_);
    std::ifstream children("/proc/" + id + "/task/" + id + "/children");
    for (long child = 0; children >> child;) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name != "strace") {
            pid_ = static_cast<pid_t>(child);
            return;
        }
    }
}

bool TracedRun::waitUntilHeld() {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (countLines(log(), stopped) <= holds_) {
        int status = 0;
        if (!finished_ && ::waitpid(strace_, &status, WNOHANG) == strace_) {
            finished_ = true;
            if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
        }
        if (finished_ || std::chrono::steady_clock::now() > end) return false;
        ::usleep(1000);
    }
    ++holds_;
    readPid();
    return true;
}

void TracedRun::resume() { signal(SIGCONT); }

void TracedRun::signal(int number) {
    readPid();
    if (pid_ > 0) ::kill(pid_, number);
}

RunResult TracedRun::finish() {
    if (!finished_) {
        // A run still going after five minutes, far longer than any traced
        // run takes even under sanitizers, is killed, and its test fails.
        constexpr auto limit = std::chrono::seconds(300);
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(strace_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            ::usleep(10000);
        if (ended == 0) {
            readPid();
            if (pid_ > 0) ::kill(pid_, SIGKILL);
            ::kill(strace_, SIGKILL);
            ADD_FAILURE() << "fsnap under strace was still running after " << limit.count()
                          << " s and was killed";
        }
        while (ended <= 0 && (ended = ::waitpid(strace_, &status, 0)) == -1)
            if (errno != EINTR) throw std::runtime_error("waitpid failed");
        finished_ = true;
        if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    }
    result_.out = readWhole(outPath_);
    result_.err = readWhole(errPath_);
    return result_;
}

}  // namespace fsnap::test
