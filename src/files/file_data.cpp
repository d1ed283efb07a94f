// SPDX-License-Identifier: MIT
// What the file services read: a plain file opened as one, its bytes read in
// full, and two files compared byte for byte.
#include <algorithm>
#include <memory>

#include "files/errors.hpp"
#include "files/file_data.hpp"
#include "platform/file.hpp"
#include "platform/shared_data.hpp"

namespace fsnap {
namespace {

// Large enough that the calls cost nothing next to the data, small enough
// to stay in the processor's caches.
constexpr std::size_t compareBlock = std::size_t{256} << 10;

}  // namespace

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

std::error_code openPlainFileIn(const platform::Folder& folder, std::string_view name, bool followLink,
                                platform::File& file, platform::FileState& state) {
    if (auto ec = platform::openSourceIn(folder, name, file, followLink)) {
        if (ec == std::errc::no_such_device_or_address && !platform::stateIn(folder, name, state, followLink))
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

std::error_code sameBytes(platform::File& a, platform::File& b, bool& same) {
    same = platform::sharesAllData(a, b);
    if (same) return {};
    const auto first = std::make_unique_for_overwrite<char[]>(compareBlock);
    const auto second = std::make_unique_for_overwrite<char[]>(compareBlock);
    for (;;) {
        std::size_t countA = 0;
        std::size_t countB = 0;
        if (auto ec = readFull(a, first.get(), compareBlock, countA)) return ec;
        if (auto ec = readFull(b, second.get(), compareBlock, countB)) return ec;
        if (countA != countB || !std::equal(first.get(), first.get() + countA, second.get())) return {};
        if (countA == 0) break;
    }
    same = true;
    return {};
}

std::error_code sameBytesIn(platform::File& file, const platform::Folder& folder, std::string_view name,
                            bool& same) {
    same = false;
    platform::File other;
    if (auto ec = platform::openForReadingIn(folder, name, other)) return ec;
    if (auto ec = platform::rewind(file)) return ec;
    return sameBytes(file, other, same);
}

}  // namespace fsnap
