// SPDX-License-Identifier: MIT
// Shared ground for the tests that hold fsnap in the middle of a snapshot
// (see traced_run_posix.hpp): its pending file, of either kind, and where
// in its calls fsnap makes it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "traced_run_posix.hpp"

namespace fsnap::test {

// Large enough for three in-kernel copy calls of 8 MiB, so that a hold at
// the second one stands in the middle of the copy.
inline constexpr std::size_t bigSize = 20u << 20;

// How fsnap makes its pending file: unnamed (O_TMPFILE) where the file
// system takes that, else under a hidden name.
enum class Pending { unnamed, named };

const char* describe(Pending pending);

// Whether the file system of folder takes unnamed files (O_TMPFILE).
bool takesUnnamedFiles(const std::string& folder);

// Both kinds where the file system here takes unnamed files; else only the
// named one, which is then what fsnap makes anyway (and a note says so).
std::vector<Pending> pendingKinds();

// Hidden pending files (".fsnap-*") anywhere under the current folder.
std::vector<std::string> hiddenFiles();

// One system call of fsnap's: the number-th call of syscall, counted as
// strace's "when=" counts them.
struct Call {
    std::string syscall;
    int number = 0;
};

// fsnap's system calls, one strace line each, in a run of args made here and
// now with the given environment. What the run adds to folder is removed
// again, and folder itself when the run made it, so that the disk is as it
// was.
std::vector<std::string> callsInRun(const std::vector<std::string>& args, const std::string& folder,
                                    const std::map<std::string, std::string>& environment = {});

// The index of the first line that holds every one of texts and none of
// unwanted; calls.size() when there is none.
std::size_t firstCallWith(const std::vector<std::string>& calls, const std::vector<std::string>& texts,
                          const std::vector<std::string>& unwanted = {});

// The call on line index.
Call callAt(const std::vector<std::string>& calls, std::size_t index);

// Options for a run whose pending file is made as pending says. A named one
// is forced as a file system that refuses O_TMPFILE would: strace fails that
// one open with EOPNOTSUPP (so no other openat can be held in that run).
TracedOptions optionsFor(Pending pending, const std::vector<std::string>& args, const std::string& folder);

// The state of the file that fsnap (process pid) has open in folder: its
// pending file, named or not. False when it has none open there.
bool pendingFileState(pid_t pid, const std::string& folder, struct stat& state);

// How many files fsnap (process pid) has open in folder: its pending files.
std::size_t pendingFilesOpen(pid_t pid, const std::string& folder);

// Whether fsnap (process pid) is inside poll(), where --watch waits for
// changes: whatever it was doing before (a capture, a name) is done.
bool waitsInPoll(pid_t pid);

// Whether condition comes true within the wait for a line that fsnap is to
// write at once (lineWait); it is looked at again and again until then.
bool comesTrue(const std::function<bool()>& condition);

}  // namespace fsnap::test
