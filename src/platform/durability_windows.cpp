// SPDX-License-Identifier: MIT
// Shared syncs on Windows: FlushFileBuffers from several threads. A flush
// of the whole volume needs administrator rights, which fsnap does not ask
// for, and the system has no early writeback that a program can start.
#include "platform/durability.hpp"
#include "platform/file.hpp"

#include <windows.h>

#include "platform/windows_support.hpp"

namespace fsnap::platform {

void startWriteback(File& /*file*/) {}

std::error_code syncFileSystemOf(File& /*file*/) { return std::make_error_code(std::errc::not_supported); }

std::error_code syncFileSystemOf(const Folder& /*folder*/) {
    return std::make_error_code(std::errc::not_supported);
}

// The volume's serial number tells volumes apart.
std::error_code fileSystemOf(File& file, std::uint64_t& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(windows::handleOf(file), &info)) return windows::lastError();
    id = info.dwVolumeSerialNumber;
    return {};
}

}  // namespace fsnap::platform
