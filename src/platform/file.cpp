// SPDX-License-Identifier: MIT
// The parts of the platform layer that are the same on every system: the
// file handle's ownership and the hidden file's name.
#include <utility>

#include "platform/platform.hpp"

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

std::error_code File::close() {
    if (handle_ == invalid) return {};
    return closeNative(std::exchange(handle_, invalid));
}

// The name starts with "." and so can never be taken for a snapshot, whose
// names start with the stamp's digits.
std::error_code createHiddenFile(const std::string& folder, std::uint32_t permissions, File& file,
                                 std::string& path) {
    static unsigned counter = 0;
    // The process's id cannot change during a run; ask for it once.
    static const std::string process = std::to_string(processId());
    const std::string prefix = folder + "/.fsnap-" + process + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(counter++) + ".tmp";
        auto ec = createExclusive(candidate, file, permissions);
        if (!ec) {
            path = std::move(candidate);
            return {};
        }
        // Only a name left behind by an earlier, killed run is worth another
        // try.
        if (ec != std::errc::file_exists) return ec;
    }
    return std::make_error_code(std::errc::file_exists);
}

}  // namespace fsnap::platform
