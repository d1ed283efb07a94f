// SPDX-License-Identifier: MIT
// What the system says of an error, and the causes its words would hide
// (process_posix.cpp, process_windows.cpp).
#pragma once

#include <string>
#include <system_error>

namespace fsnap::platform {

// The system's description of an error, for a message line: in UTF-8,
// without the line end and full stop that Windows' texts end with, in any
// language; empty when the system has none for it.
std::string errorText(const std::error_code& ec);

// What a failure's cause is where the system's own words would hide it
// (Windows' "Sharing violation" names no culprit, its "Access is denied"
// hides a read-only file, and Wine has no words for some): another program
// has the file open or has locked a part of it, or the file is read-only.
// other for everything else, and always on POSIX.
enum class Cause { other, openElsewhere, lockedPart, readOnly };
Cause causeOf(const std::error_code& ec);

}  // namespace fsnap::platform
