// SPDX-License-Identifier: MIT
#include <windows.h>

#include <filesystem>

#include "unremovable.hpp"

namespace fsnap::test {

Unremovable::Unremovable(std::string path) : path_(std::move(path)) {
    const std::wstring wide = std::filesystem::u8path(path_).wstring();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
        unavailable_ = "cannot make the file read-only";
}

Unremovable::~Unremovable() {
    if (!unavailable_.empty()) return;
    const std::wstring wide = std::filesystem::u8path(path_).wstring();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

}  // namespace fsnap::test
