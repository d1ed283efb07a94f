// SPDX-License-Identifier: MIT
// The watch list "._": reading it as lines, and writing it (watchlist.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

namespace fsnap {

// The longest line the watch list may hold, in bytes before its LF (a CR
// that precedes the LF counts).
inline constexpr std::size_t maxLineLength = 65535;

// Reads a text file as lines. A line ends at LF; one CR directly before the
// LF, or at the very end of the file, is removed; the last line needs no LF.
// A UTF-8 byte-order mark at the very start is dropped; a UTF-16
// little-endian one there means the file is UTF-16, which is read as the
// same text in UTF-8 (U+FFFD for what is not UTF-16) before the line rules
// and the length limit apply. Each line is a name, given with the
// system's separator (platform::withSystemSeparators: on Windows a '/'
// becomes a backslash).
// When reading stops early (an error, or a line longer than maxLineLength),
// the lines before it are returned together with the error.
std::vector<std::string> readLines(const std::string& path, std::error_code& error);

// Creates or truncates the file at path and writes each line followed by LF.
std::error_code writeLines(const std::vector<std::string>& lines, const std::string& path);

}  // namespace fsnap
