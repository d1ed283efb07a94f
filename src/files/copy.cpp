// SPDX-License-Identifier: MIT
// The durable, atomic copy.
#include <array>

#include "files/copy_data.hpp"
#include "files/files.hpp"
#include "platform/path_parts.hpp"
#include "platform/platform.hpp"

namespace fsnap {
namespace {

// What a file to be read whole must be: a plain file, links followed.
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

// Streams every byte of src into dst through a 32 KiB buffer.
std::error_code copyBytes(platform::File& src, platform::File& dst) {
    std::array<char, 32768> buffer{};
    for (;;) {
        std::size_t count = 0;
        if (auto ec = platform::read(src, buffer.data(), buffer.size(), count)) return ec;
        if (count == 0) return {};
        std::size_t written = 0;
        if (auto ec = platform::writeAll(dst, buffer.data(), count, written)) return ec;
    }
}

}  // namespace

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

std::error_code copyData(platform::File& src, platform::File& dst) {
    std::error_code ec;
    switch (platform::copyInSystem(src, dst, ec)) {
        case platform::FastCopy::done:
            return {};
        case platform::FastCopy::failed:
            return ec;
        case platform::FastCopy::unsupported:
            break;
    }
    return copyBytes(src, dst);
}

std::error_code copyFileContents(const std::string& src, const std::string& dst) {
    platform::File source;
    if (auto ec = platform::openForReading(src, source)) return ec;

    const std::string folder = platform::parentFolder(dst);
    {
        // Closed (and on failure removed) before the source, at the end of
        // this block.
        platform::PendingFile pending;
        if (auto ec = pending.create(folder, 0666)) return ec;
        if (auto ec = copyData(source, pending.file())) return ec;
        // A failed sync is final: the kernel may already have dropped the
        // dirty pages, so a second sync could report success for lost data.
        if (auto ec = platform::syncFile(pending.file())) return ec;
        if (auto ec = pending.publish(dst, true)) return ec;
    }
    // The new name lives in the folder's entries; without this sync a power
    // cut could lose the snapshot after fsnap reported it taken.
    return platform::syncDirectory(folder);
}

}  // namespace fsnap
