// SPDX-License-Identifier: MIT
// The POSIX process: its arguments, standard output and error, the error
// texts, the clock, waiting, and the signals a run must be ready for.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "platform/clock.hpp"
#include "platform/error_text.hpp"
#include "platform/interrupts.hpp"
#include "platform/output.hpp"
#include "platform/posix_support.hpp"
#include "platform/process.hpp"

namespace fsnap::platform {
namespace {

std::error_code writeText(int fd, std::string_view text) {
    std::size_t written = 0;
    return posix::writeAllTo(fd, text.data(), text.size(), written);
}

}  // namespace

std::uint64_t processId() { return static_cast<std::uint64_t>(::getpid()); }

LocalTime localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    // localtime_r reads TZ (and /etc/localtime); glibc falls back to UTC
    // when no zone can be read.
    if (::localtime_r(&now, &fields) == nullptr) ::gmtime_r(&now, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
            fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

std::int64_t nowNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return posix::nanoseconds(now);
}

void sleepMilliseconds(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1'000'000};
    while (::nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

void prepareProcess() {
    // A reader that goes away (fsnap | head -1) must not kill a run that is
    // still taking snapshots: the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    catchInterrupts();
    // A walked tree is acted on through a handle to each of its folders,
    // which stay open while the files in them are taken: the usual soft
    // limit of 1024 open files would end a tree of a thousand folders, so
    // it goes up to what the system allows this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// The shell has expanded any wildcards already.
std::vector<std::string> arguments(int argc, char** argv, const WildcardFilter& /*keep*/) {
    std::vector<std::string> result;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) result.emplace_back(argv[i]);
    return result;
}

bool asksForHelp(std::string_view /*word*/) { return false; }

bool isUnmatchedWildcard(std::string_view /*word*/) { return false; }

bool looksLikeSwitch(const std::string& /*word*/) { return false; }

char shellQuote() { return '\''; }

Manual manual() { return Manual::manPage; }

std::string errorText(const std::error_code& ec) { return ec.message(); }

Cause causeOf(const std::error_code& /*ec*/) { return Cause::other; }

std::error_code writeOut(std::string_view text) { return writeText(STDOUT_FILENO, text); }

std::error_code writeErr(std::string_view text) { return writeText(STDERR_FILENO, text); }

bool isTerminal(Stream stream) {
    return ::isatty(stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool readerGone(const std::error_code& ec) { return ec == std::errc::broken_pipe; }

void endForGoneReader(int status) {
    // prepareProcess ignores SIGPIPE so that a run taking snapshots goes on;
    // an action that only shows something ends as diff does, by the signal.
    std::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
    ::_exit(status);
}

}  // namespace fsnap::platform
