// SPDX-License-Identifier: MIT
// Clean-up on interrupt for Windows (see interrupts.hpp): a console control
// handler, which the system runs on a thread of its own, removes the
// registered files and folder; the system's own handling, which runs next,
// ends the process.
#include "platform/interrupts.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/windows_support.hpp"

namespace fsnap::platform {

using windows::systemError;
using windows::widenPath;

namespace {

// What an interrupt removes. The lock is held only for a few calls at a
// time, never while fsnap waits for another program; it may be taken again
// by the thread that holds it (withInterruptsHeld's step registers files).
std::recursive_mutex lock;
std::vector<std::string> files;
bool interrupted = false;             // the handler has run; nothing more is made or named
std::vector<std::string> newFolders;  // the folders made for the snapshots under way

// Ctrl+C, Ctrl+Break, a closed console window, a logoff or a shutdown. A
// file that is marked to go when its handle closes is already on its way;
// removing it by name, which its share mode allows, takes any other.
BOOL WINAPI onConsoleEvent(DWORD /*event*/) {
    const std::lock_guard guard(lock);
    interrupted = true;
    for (const std::string& file : files) {
        std::wstring wide;
        if (!widenPath(file, wide)) ::DeleteFileW(wide.c_str());
    }
    // Goes only if it is empty by now: a pending file marked for deletion
    // still stands in it until the process ends, and then the folder stays.
    for (const std::string& folder : newFolders) {
        std::wstring wide;
        if (!widenPath(folder, wide)) ::RemoveDirectoryW(wide.c_str());
    }
    return FALSE;
}

}  // namespace

void catchInterrupts() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

std::error_code withInterruptsHeld(const std::function<std::error_code()>& step) {
    const std::lock_guard guard(lock);
    if (interrupted) return systemError(ERROR_OPERATION_ABORTED);
    return step();
}

void removeFileOnInterrupt(const std::string& path) {
    const std::lock_guard guard(lock);
    files.push_back(path);
}

void keepFileOnInterrupt(const std::string& path) {
    const std::lock_guard guard(lock);
    const auto file = std::find(files.begin(), files.end(), path);
    if (file != files.end()) files.erase(file);
}

void removeFolderOnInterrupt(const std::string& path) {
    const std::lock_guard guard(lock);
    newFolders.push_back(path);
}

void keepFolderOnInterrupt(const std::string& path) {
    const std::lock_guard guard(lock);
    const auto folder = std::find(newFolders.begin(), newFolders.end(), path);
    if (folder != newFolders.end()) newFolders.erase(folder);
}

}  // namespace fsnap::platform
