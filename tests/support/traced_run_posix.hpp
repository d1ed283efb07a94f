// SPDX-License-Identifier: MIT
// Runs the built fsnap under strace, so that a test can hold it at a chosen
// system call (strace stops it there with SIGSTOP), act while it stands
// still, and let it go on: races and interrupts without any timing.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "process.hpp"

namespace fsnap::test {

// Why fsnap cannot be traced here; empty where it can.
std::string straceUnavailable();

// strace's options that stop fsnap at the when-th call of syscall. The stop
// is sent as the call begins: a call that can wait (a copy) is broken into
// and goes on after the hold, while a quick one (an open, a stat, a mkdir)
// is done first, and fsnap stands still just after it.
std::vector<std::string> holdAt(const std::string& syscall, int when = 1);

// The same at every call of syscall.
std::vector<std::string> holdAtEvery(const std::string& syscall);

struct TracedOptions {
    // strace's own options (which calls to log, hold or fail).
    std::vector<std::string> strace;
    // Extra environment variables for fsnap alone (not for strace).
    std::map<std::string, std::string> environment;
    // The umask fsnap starts with; -1 keeps the test's own.
    int umask = -1;
    // Signals fsnap starts with ignored, as under nohup; the others start
    // with their default action.
    std::vector<int> ignored = {};
};

class TracedRun {
public:
    // Starts fsnap with args in the current directory; strace writes its log
    // to a file beside the test's other files.
    TracedRun(const std::vector<std::string>& args, const TracedOptions& options);
    ~TracedRun();
    TracedRun(const TracedRun&) = delete;
    TracedRun& operator=(const TracedRun&) = delete;

    // Waits until fsnap stands still at a held call (true), or has ended
    // (false). Counts held calls: the n-th call waits for the n-th hold.
    bool waitUntilHeld();

    // Lets a held fsnap go on.
    void resume();

    // Sends fsnap (not strace) a signal.
    void signal(int number);

    // fsnap's process id (valid once it was held or has logged a call;
    // -1 before).
    [[nodiscard]] pid_t pid() {
        readPid();
        return pid_;
    }

    // Waits for the end and says how fsnap ended (strace ends the same
    // way) and what it printed.
    RunResult finish();

    // strace's log so far.
    [[nodiscard]] std::string log() const;

private:
    void readPid();

    pid_t strace_ = -1;
    pid_t pid_ = -1;
    int holds_ = 0;
    bool finished_ = false;
    RunResult result_;
    std::string logPath_;
    std::string outPath_;
    std::string errPath_;
};

// How many lines of the log contain text.
int countLines(const std::string& log, const std::string& text);

}  // namespace fsnap::test
