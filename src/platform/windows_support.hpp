// SPDX-License-Identifier: MIT
// What the Windows files of the platform layer share: errors from
// GetLastError, and the one conversion of a path to UTF-16. For those files
// only; the rest of fsnap sees platform.hpp.
#pragma once

#include <string>
#include <system_error>

#include <windows.h>

namespace fsnap::platform::windows {

inline std::error_code lastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

inline std::error_code systemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

// Every path fsnap hands to the system passes through here: the one place
// where a UTF-8 path becomes the UTF-16 of the wide (W) API. A NUL byte
// would end the wide string early and name another file, so such a path is
// refused. The path is made full by GetFullPathNameW, which applies
// Windows' own rules (separators, "." and "..", trailing blanks and dots,
// device names), and then given in its extended form, so that no classic
// length limit applies whatever the registry says. A path that cannot be
// made full goes to the system as it is, which then says what is wrong
// with it.
std::error_code widenPath(const std::string& path, std::wstring& wide);

}  // namespace fsnap::platform::windows
