// SPDX-License-Identifier: MIT
// Windows only: the one place where fsnap's UTF-8 paths become the UTF-16
// that the wide (W) API takes, and where the system's UTF-16 comes back as
// UTF-8. Shared by the Windows platform files (windows.cpp,
// notifications_windows.cpp); nothing outside src/platform includes it.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace fsnap::platform::windows {

// Every path fsnap hands to the system passes through here. A NUL byte would
// end the wide string early and name another file, so such a path is
// refused (ERROR_INVALID_NAME). The path is made full by GetFullPathNameW,
// which applies Windows' own rules (separators, "." and "..", trailing
// blanks and dots, device names), and then given in its extended form, so
// that no classic length limit applies whatever the registry says. A path
// that cannot be made full goes to the system as it is, which then says
// what is wrong with it.
std::error_code widenPath(const std::string& path, std::wstring& wide);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(std::wstring_view wide);

}  // namespace fsnap::platform::windows
