// SPDX-License-Identifier: MIT
// Clean-up on interrupt for POSIX (see interrupts.hpp): a handler of
// SIGINT, SIGTERM and SIGHUP removes the registered files and folders and
// then ends the process by the same signal.
#include "platform/interrupts.hpp"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace fsnap::platform {
namespace {

// A path the interrupt handler removes: set and cleared only outside the
// handler; the flag goes up after the path is complete and down before it
// changes.
struct InterruptPath {
    char text[PATH_MAX + 1];
    volatile std::sig_atomic_t set = 0;

    void arm(const std::string& path) {
        disarm();
        // A longer path cannot have been made, so there is nothing to remove.
        if (path.size() > PATH_MAX) return;
        std::memcpy(text, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        set = 1;
    }

    void disarm() {
        set = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }

    [[nodiscard]] bool holds(const std::string& path) const { return set != 0 && path == text; }
};

// Paths registered at once, at most: the snapshots that a batch makes
// durable together each have a pending file and may have made a folder.
constexpr std::size_t slots = 256;

// The files registered at the moment, and the folders made for the
// snapshots under way.
InterruptPath files[slots];
InterruptPath newFolders[slots];

// Registers path in a free slot of table. None is free only when more is
// under way than a batch holds, which fsnap never starts.
void arm(InterruptPath (&table)[slots], const std::string& path) {
    for (auto& slot : table)
        if (slot.set == 0) {
            slot.arm(path);
            return;
        }
}

void disarm(InterruptPath (&table)[slots], const std::string& path) {
    for (auto& slot : table)
        if (slot.holds(path)) {
            slot.disarm();
            return;
        }
}

// Removes the files and then the folders, then ends the process by the same
// signal with its default action, so that the exit status tells how the run
// ended. Only async-signal-safe calls.
extern "C" void onInterrupt(int signal) {
    for (const auto& file : files)
        if (file.set != 0) ::unlink(file.text);
    for (const auto& folder : newFolders)
        if (folder.set != 0) ::rmdir(folder.text);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t self;
    ::sigemptyset(&self);
    ::sigaddset(&self, signal);
    ::sigprocmask(SIG_UNBLOCK, &self, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : interrupts) ::sigaddset(&action.sa_mask, signal);
    for (const int signal : interrupts) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

// The signals are blocked meanwhile; one that arrives is delivered when
// they are unblocked. The handler ends the process, so there is never a
// clean-up that has already run.
std::error_code withInterruptsHeld(const std::function<std::error_code()>& step) {
    sigset_t interruptSet;
    sigset_t previous;
    ::sigemptyset(&interruptSet);
    for (const int signal : interrupts) ::sigaddset(&interruptSet, signal);
    ::sigprocmask(SIG_BLOCK, &interruptSet, &previous);
    auto ec = step();
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return ec;
}

void removeFileOnInterrupt(const std::string& path) { arm(files, path); }

void keepFileOnInterrupt(const std::string& path) { disarm(files, path); }

void removeFolderOnInterrupt(const std::string& path) { arm(newFolders, path); }

void keepFolderOnInterrupt(const std::string& path) { disarm(newFolders, path); }

}  // namespace fsnap::platform
