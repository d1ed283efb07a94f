// SPDX-License-Identifier: MIT
// Inside the file services, shared by the durable copy, the snapshot and the
// restore: what a file to copy must be, and moving its bytes into a pending
// file.
#pragma once

#include <system_error>

#include "platform/platform.hpp"

namespace fsnap {

// What a file fsnap copies from or over must be: a plain file (links
// followed). Anything else gives the error that names what it is.
std::error_code refuseNonFiles(const platform::FileState& state);

// Copies every byte of src, from its start, into the empty dst: by the
// system's own means where it has them (a clone, or an in-kernel copy of the
// data alone, so that holes stay holes), else through a 32 KiB buffer.
std::error_code copyData(platform::File& src, platform::File& dst);

}  // namespace fsnap
