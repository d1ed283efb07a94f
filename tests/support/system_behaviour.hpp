// SPDX-License-Identifier: MIT
// Where the platform under test differs in what the end-to-end tests see.
#pragma once

#include <algorithm>
#include <string>

#include "platform/names.hpp"
#include "platform/process.hpp"

namespace fsnap::test {

// The system's own description of the failures the tests provoke, as fsnap
// reports them here: POSIX and Windows name the same failure with different
// error codes and words.
enum class Failure {
    noSuchFile,    // opening a file that does not exist
    noSuchFolder,  // making a folder inside one that does not exist
    entryExists,   // making a folder where an entry of that name exists
    nulInName,     // a name that holds a NUL byte
};

std::string failureText(Failure failure);

// The error line for a folder named as the file to snapshot: a folder, on
// every system, with the hint that --recursive takes its files.
std::string folderAsSourceLine(const std::string& name);

// Whether the file system compares names without regard to case (Windows),
// so that "_f.txt/STAMP_F.TXT" is one of f.txt's snapshots there.
bool fileNamesIgnoreCase();

// A usage line as written for a POSIX shell, with the words after "fsnap --"
// quoted as this system's shell quotes them (cmd's double quotes on Windows).
inline std::string withShellQuotes(std::string line) {
    const std::size_t hint = line.find("fsnap --");
    if (hint == std::string::npos) return line;
    for (std::size_t i = hint; i < line.size(); ++i)
        if (line[i] == '\'') line[i] = platform::shellQuote();
    return line;
}

// A path written with '/' as fsnap prints it here: with the system's
// separator (shownPath("notes/a.txt") is "notes\\a.txt" on Windows).
inline std::string shownPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', platform::separator());
    return path;
}

// Wine's version when the tests run under Wine; empty elsewhere.
std::string wineVersion();

// Why --watch over a tree cannot be tested here to follow a folder renamed
// after it started; empty where it can.
std::string renamedFolderWatchUntested();

// Whether a file name may end in a blank. Windows drops trailing blanks from
// the last part of a path, so "a " names the file "a", and a folder "_a "
// cannot be reached as a part of a longer path.
bool trailingBlanksKept();

// Whether a child's time zone can be chosen through its TZ variable
// (POSIX); Windows takes it from the system's settings.
bool timeZoneFromEnvironment();

// Makes a FIFO (named pipe) at path; says why it could not, or that the
// system has none.
std::string makeFifo(const std::string& path);

// Why paths longer than the classic 260-character limit cannot be tested
// here; empty where they can.
std::string longPathsUntestable();

// How fsnap ends when the reader of its output has gone away during an
// action that only shows something: killed by SIGPIPE (POSIX), or with the
// status given (Windows, which has no such signal).
struct GoneReaderEnd {
    int exitCode;  // as RunResult has it
    int signal;
};
GoneReaderEnd goneReaderEnd(int status);

}  // namespace fsnap::test
