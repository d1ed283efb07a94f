// SPDX-License-Identifier: MIT
// Windows only: a file's access-control list, for comparing what a snapshot
// kept from its source.
#pragma once

#include <string>

namespace fsnap::test {

// The DACL of path in SDDL text; "unreadable" when it cannot be read.
std::string accessList(const std::wstring& path);

}  // namespace fsnap::test
