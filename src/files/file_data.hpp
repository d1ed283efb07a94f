// SPDX-License-Identifier: MIT
// A plain file's data, inside the file services (the durable copy, the
// snapshot, the restore, the history and the diff share it): what a file to
// copy or read must be, opening such a file, reading its bytes, and whether
// two files hold the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file.hpp"
#include "platform/folder.hpp"

namespace fsnap {

// What a file fsnap copies from or over must be: a plain file (links
// followed). Anything else gives the error that names what it is.
std::error_code refuseNonFiles(const platform::FileState& state);

// Opens the file at path for reading from its start, when it is a plain
// file (links followed); anything else is refused by what it is
// (Error::isFolder, isFifo, isDevice, isSocket, notRegularFile) without
// waiting on it. state is the file's as it was opened.
std::error_code openPlainFile(const std::string& path, platform::File& file, platform::FileState& state);

// openPlainFile for the entry name of folder. With followLink false (a file
// inside a walked tree) a link is not followed: it gives the error that
// platform::isLinkError tells.
std::error_code openPlainFileIn(const platform::Folder& folder, std::string_view name, bool followLink,
                                platform::File& file, platform::FileState& state);

// Reads until size bytes are in data or the file ends; count says how many
// came.
std::error_code readFull(platform::File& file, char* data, std::size_t size, std::size_t& count);

// Reads the open file from where it stands to its end into bytes; expected is
// its size when it was opened, which it may no longer have.
std::error_code readToEnd(platform::File& file, std::uint64_t expected, std::string& bytes);

// Whether two open files, each at its start, hold the same bytes (sizes are
// the caller's to compare first). Two clones that neither
// has written to since are known equal without being read; else they are
// compared in large blocks up to the first that differs. The one rule for
// "same bytes" in fsnap.
std::error_code sameBytes(platform::File& a, platform::File& b, bool& same);

// Whether the open file, from its start, holds the same bytes as the entry
// name of folder, opened there without following a link, by sameBytes
// (sizes are the caller's to compare first).
std::error_code sameBytesIn(platform::File& file, const platform::Folder& folder, std::string_view name,
                            bool& same);

}  // namespace fsnap
