// SPDX-License-Identifier: MIT
// Shared syncs on Windows: FlushFileBuffers from several threads. A flush
// of the whole volume needs administrator rights, which fsnap does not ask
// for, and the system has no early writeback that a program can start.
#include "platform/durability.hpp"
#include "platform/file.hpp"

namespace fsnap::platform {

void startWriteback(File& /*file*/) {}

std::error_code syncFileSystemOf(File& /*file*/) { return std::make_error_code(std::errc::not_supported); }

}  // namespace fsnap::platform
