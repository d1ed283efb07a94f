// SPDX-License-Identifier: MIT
// Paths and names as this system has them: its separators and roots, the
// name the file system keeps, device names, and when two names are one
// entry (files_posix.cpp, files_windows.cpp). Paths are UTF-8 everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fsnap::platform {

// The form of a file name (UTF-8, no folder part) under which two names
// compare equal exactly when they name the same entry of a folder, as the
// file system compares them: the name itself on POSIX; on Windows, whose
// names ignore case, its upper case by the system's own table (ordinal, as
// NTFS compares names).
std::string entryKey(std::string_view name);

// Whether two file names name the same entry of a folder: the one rule
// above, so that a name matched here and a name looked up by its key never
// disagree.
inline bool sameFileName(std::string_view a, std::string_view b) {
    return a == b || entryKey(a) == entryKey(b);
}

// Path syntax, pure functions. A separator ends a folder's name in a path:
// '/' everywhere, and the backslash on Windows as well.
bool isSeparator(char c);

// The separator fsnap writes when it joins a path: '/' on POSIX, the
// backslash on Windows, where cmd takes a '/' for the start of a switch.
char separator();

// A name given to fsnap (on the command line or in the watch list) with
// this system's separator: on Windows every '/' becomes a backslash, so that
// every path fsnap prints, compares and keeps has one separator; POSIX
// keeps every byte.
std::string withSystemSeparators(std::string_view name);

// The length of the root that starts path: "/" on POSIX; on Windows a drive
// ("C:" or "C:/"), a share ("//server/share/") or an extended prefix, with
// either separator; 0 when the path is relative.
std::size_t rootLength(std::string_view path);

// The name under which the file system keeps a file given as name (the
// last part of a path): Windows drops trailing blanks and dots; POSIX keeps
// every byte.
std::string fileSystemName(std::string_view name);

// Whether name (the last part of a path) names a device rather than a file
// wherever it stands: Windows' CON, PRN, AUX, NUL, COM1-9 and LPT1-9, in any
// case and with any extension. Never on POSIX.
bool isDeviceName(std::string_view name);

// Whether an entry named name fits in folder's file system (its limit on the
// length of one name).
bool nameFits(const std::string& folder, std::string_view name);

}  // namespace fsnap::platform
