// SPDX-License-Identifier: MIT
#include <windows.h>

#include <filesystem>

#include "unremovable.hpp"

namespace fsnap::test {

Unremovable::Unremovable(std::string path) : path_(std::move(path)) {
    const std::wstring wide = std::filesystem::u8path(path_).wstring();
    // Without FILE_SHARE_DELETE in the share mode, Windows refuses to delete or rename the file
    // while this handle is open.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        unavailable_ = "cannot open the file";
    else
        handle_ = handle;
}

Unremovable::~Unremovable() {
    // handle_ is still null where the open failed, since INVALID_HANDLE_VALUE is not stored.
    if (handle_ != nullptr) ::CloseHandle(handle_);
}

}  // namespace fsnap::test
