// SPDX-License-Identifier: MIT
// Inside the file services: moving a file's bytes into a pending file, shared
// by the plain copy and the snapshot.
#pragma once

#include <system_error>

#include "platform/platform.hpp"

namespace fsnap {

// Copies every byte of src, from its start, into the empty dst: by the
// system's own means where it has them (a clone, or an in-kernel copy of the
// data alone, so that holes stay holes), else through a 32 KiB buffer.
std::error_code copyData(platform::File& src, platform::File& dst);

}  // namespace fsnap
