// SPDX-License-Identifier: MIT
// The process: what it must be ready for, its arguments as this system
// passes them, and the system's ways that the driver's texts follow
// (process_posix.cpp, process_windows.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fsnap::platform {

// A number that differs between processes running at once, for unique names.
std::uint64_t processId();

// Makes the process behave as fsnap needs: a failed write to a closed pipe
// must come back as an error rather than end the process; an interrupt
// (SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break, a closed console) first
// removes any unpublished PendingFile and then ends the process as the
// interrupt would have (catchInterrupts); Windows must not show
// critical-error dialogs; and on POSIX the limit of open files is raised
// as far as the system allows, for the folders of a walked tree.
void prepareProcess();

// Whether a name a wildcard matched (its folder part as typed, possibly
// empty, and its name) stands among the arguments.
using WildcardFilter = std::function<bool(const std::string& folder, std::string_view name)>;

// The command line as UTF-8 strings; element 0 is the program's name. The
// vector may be empty. On Windows, where the shell leaves wildcards to the
// program, an argument with * or ? becomes the names it matches that keep
// takes, in order (a folder part kept as typed); one that matches none
// stays as given.
std::vector<std::string> arguments(int argc, char** argv, const WildcardFilter& keep);

// Whether an argument asks for help as this system's console programs
// take it: "/?" and "-?" on Windows; nothing elsewhere.
bool asksForHelp(std::string_view word);

// Whether an argument is a wildcard left as typed because it matched no
// file (arguments): on Windows, a word with * or ?, which no file name
// holds; never elsewhere, where the shell expands them.
bool isUnmatchedWildcard(std::string_view word);

// Whether an argument may be an option written the way this system's other
// programs write theirs: on Windows a word that starts with '/', has no
// other separator and names no file or folder ("/list"); never elsewhere.
bool looksLikeSwitch(const std::string& word);

// The quote that this system's shell takes around a word, for a command
// shown to the user: ' for a POSIX shell, " for cmd.
char shellQuote();

// Where this system's fsnap keeps its manual, for the last line of --help:
// a man page (POSIX), or the README.txt installed beside fsnap.exe
// (Windows).
enum class Manual { manPage, readmeBeside };
Manual manual();

}  // namespace fsnap::platform
