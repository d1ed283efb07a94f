// SPDX-License-Identifier: MIT
// What the file services read: a plain file opened as one, and its bytes read
// in full.
#include <algorithm>

#include "files/copy_data.hpp"
#include "files/files.hpp"

namespace fsnap {

std::error_code refuseNonFiles(const platform::FileState& state) {
    switch (state.kind) {
        case platform::FileKind::regular:
            return {};
        case platform::FileKind::directory:
            return Error::isFolder;
        case platform::FileKind::fifo:
            return Error::isFifo;
        case platform::FileKind::device:
            return Error::isDevice;
        case platform::FileKind::socket:
            return Error::isSocket;
        case platform::FileKind::other:
            break;
    }
    return Error::notRegularFile;
}

std::error_code openPlainFile(const std::string& path, platform::File& file, platform::FileState& state) {
    if (auto ec = platform::openSource(path, file)) {
        // A socket cannot be opened at all ("no such device or address");
        // it is named for what it is rather than by that less telling error.
        if (ec == std::errc::no_such_device_or_address && !platform::stateOfPath(path, state))
            if (auto refused = refuseNonFiles(state)) return refused;
        return ec;
    }
    if (auto ec = platform::stateOf(file, state)) return ec;
    return refuseNonFiles(state);
}

std::error_code readFull(platform::File& file, char* data, std::size_t size, std::size_t& count) {
    count = 0;
    while (count < size) {
        std::size_t n = 0;
        if (auto ec = platform::read(file, data + count, size - count, n)) return ec;
        if (n == 0) break;
        count += n;
    }
    return {};
}

std::error_code readToEnd(platform::File& file, std::uint64_t expected, std::string& bytes) {
    constexpr std::size_t step = std::size_t{64} << 10;
    // One byte more than expected, so that the read that finds the end
    // needs no larger buffer.
    bytes.resize(static_cast<std::size_t>(expected) + 1);
    std::size_t used = 0;
    for (;;) {
        std::size_t count = 0;
        if (auto ec = readFull(file, bytes.data() + used, bytes.size() - used, count)) return ec;
        used += count;
        if (used < bytes.size()) break;
        bytes.resize(bytes.size() + std::max(step, bytes.size() / 2));
    }
    bytes.resize(used);
    return {};
}

}  // namespace fsnap
