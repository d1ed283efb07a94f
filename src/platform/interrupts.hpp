// SPDX-License-Identifier: MIT
// Clean-up on interrupt: what fsnap has half made when the run is
// interrupted is taken away before the process ends. An interrupt is
// SIGINT, SIGTERM or SIGHUP on POSIX, and Ctrl+C, Ctrl+Break, a closed
// console window, a logoff or a shutdown on Windows; after the clean-up the
// process ends as the interrupt would have ended it without fsnap, so that
// the caller sees how the run ended. interrupts_posix.cpp or
// interrupts_windows.cpp implements it.
#pragma once

#include <functional>
#include <string>
#include <system_error>

namespace fsnap::platform {

// Installs the clean-up; prepareProcess calls it. A signal that the caller
// chose to ignore (nohup, a background job of a shell without job control)
// stays ignored.
void catchInterrupts();

// Runs step with interrupts held back: one that comes meanwhile is dealt
// with once step has returned, so that a file which step creates and
// registers below is never left between the two. On Windows, where the
// process ends only after the clean-up has run on another thread, step is
// not run once that has begun, and the result is ERROR_OPERATION_ABORTED:
// nothing is made or named any more. step must not wait for anything.
std::error_code withInterruptsHeld(const std::function<std::error_code()>& step);

// The file at path is removed by an interrupt until keepFileOnInterrupt is
// called with the same path. Registered before the file exists, it is safe
// at every moment of its making; fsnap registers at most the pending files
// of one batch of snapshots at a time.
void removeFileOnInterrupt(const std::string& path);
void keepFileOnInterrupt(const std::string& path);

// A folder just made for a snapshot under way: until it is kept (by the
// same path), an interrupt removes it again, after the files, so that an
// interrupted first snapshot leaves nothing behind. Only an empty folder is
// removed.
void removeFolderOnInterrupt(const std::string& path);
void keepFolderOnInterrupt(const std::string& path);

}  // namespace fsnap::platform
