// SPDX-License-Identifier: MIT
// The ownership of an open file, the same on every system; closing the
// handle itself is the system's part (File::closeNative).
#include <utility>

#include "platform/file.hpp"

namespace fsnap::platform {

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, invalid)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, invalid);
    }
    return *this;
}

void File::adopt(std::intptr_t handle) {
    close();
    handle_ = handle;
}

std::intptr_t File::release() { return std::exchange(handle_, invalid); }

std::error_code File::close() {
    if (handle_ == invalid) return {};
    return closeNative(std::exchange(handle_, invalid));
}

}  // namespace fsnap::platform
