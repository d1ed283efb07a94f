// SPDX-License-Identifier: MIT
// Whether two files share all their data, as clones do
// (shared_data_linux.cpp; shared_data_none.cpp where the system cannot
// say).
#pragma once

#include "platform/file.hpp"

namespace fsnap::platform {

// Whether the file system says that two open files hold the same data
// because they share all of it: the same blocks at the same offsets, as a
// clone leaves them on btrfs and on XFS with reflink. Then their bytes are
// equal without being read. False when it does not say so or cannot (other
// file systems, and Windows); the caller then compares the bytes.
bool sharesAllData(File& a, File& b);

}  // namespace fsnap::platform
