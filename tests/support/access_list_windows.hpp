// SPDX-License-Identifier: MIT
// Windows only: a file's access-control list, for comparing what a snapshot
// or a restore kept, and the user that lists name.
#pragma once

#include <string>

namespace fsnap::test {

// The DACL of path in SDDL text; "unreadable" when it cannot be read.
std::string accessList(const std::wstring& path);

// The SID of the user running the tests, as text; empty when it cannot be
// read.
std::string currentUser();

}  // namespace fsnap::test
