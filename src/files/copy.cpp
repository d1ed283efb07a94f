// SPDX-License-Identifier: MIT
// The durable, atomic copy of a whole file onto a path, and the byte copy
// that the snapshot shares.
#include <array>

#include "files/change_check.hpp"
#include "files/copy.hpp"
#include "files/errors.hpp"
#include "files/file_data.hpp"
#include "platform/fast_copy.hpp"
#include "platform/file.hpp"
#include "platform/folder.hpp"
#include "platform/links.hpp"
#include "platform/listing.hpp"
#include "platform/path_parts.hpp"
#include "platform/pending.hpp"

namespace fsnap {
namespace {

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

namespace {

// The copy's end, once the folder it writes in is open: source's bytes go
// into a pending file in folder, protected like existing (the file now
// named name, open when replacing) or like source when there is none, which
// is synced and then takes the name.
std::error_code copyInto(platform::File& source, const platform::Folder& folder, std::string_view name,
                         platform::File& existing, bool replacing, const platform::FileState* kept) {
    {
        std::vector<platform::FolderEntry> listing;
        if (!platform::listFolder(folder, platform::isPendingName, listing))
            platform::removeStalePendingFiles(folder, listing);
    }
    {
        // Closed (and on failure removed) before the source, at the end of
        // this block.
        platform::PendingFile pending;
        if (auto ec = pending.create(folder, replacing ? existing : source)) return ec;
        existing.close();
        if (auto ec = copyData(source, pending.file())) return ec;
        // A failed sync is final: the kernel may already have dropped the
        // dirty pages, so a second sync could report success for lost data.
        if (auto ec = platform::syncFile(pending.file())) return ec;
        // The last look before the rename: bytes written to the file since
        // they were kept would be lost with it.
        if (replacing && kept) {
            platform::FileState now;
            if (auto ec = platform::stateIn(folder, name, now)) return ec;
            if (sourceChanged(*kept, now)) return Error::changedSinceKept;
        }
        // Where nothing was, nothing is replaced: a name taken meanwhile
        // (or a link that leads nowhere) is left alone.
        if (auto ec = replacing ? pending.publishOver(name) : pending.publish(name, false)) return ec;
    }
    // The new name lives in the folder's entries; without this sync a power
    // cut could lose the new bytes after fsnap reported them in place.
    return platform::syncFolder(folder);
}

}  // namespace

std::error_code copyFileContents(platform::File& source, const std::string& dst,
                                 const platform::FileState* kept) {
    // The file now at dst, whose protection the copy takes. It is opened
    // without waiting, so that a FIFO there is refused rather than waited on.
    platform::File existing;
    const auto opened = platform::openSource(dst, existing);
    if (opened && opened != std::errc::no_such_file_or_directory) return opened;
    const bool replacing = !opened;
    std::string target = dst;
    if (replacing) {
        platform::FileState state;
        if (auto ec = platform::stateOf(existing, state)) return ec;
        if (auto ec = refuseNonFiles(state)) return ec;
        // A link stays a link: the file it leads to takes the bytes.
        if (auto ec = platform::finalPath(dst, target)) return ec;
    }
    // The folder the file is in, opened once: the pending file is made,
    // named and synced in it.
    platform::Folder folder;
    if (auto ec = platform::openFolder(platform::parentFolder(target), folder)) return ec;
    return copyInto(source, folder, platform::splitPath(target).last, existing, replacing, kept);
}

std::error_code copyFileContents(const std::string& src, const std::string& dst,
                                 const platform::FileState* kept) {
    platform::File source;
    if (auto ec = platform::openForReading(src, source)) return ec;
    return copyFileContents(source, dst, kept);
}

std::error_code copyFileContentsIn(platform::File& source, const platform::Folder& folder,
                                   std::string_view name, const platform::FileState* kept) {
    platform::File existing;
    const auto opened = platform::openSourceIn(folder, name, existing, false);
    if (opened && opened != std::errc::no_such_file_or_directory) return opened;
    const bool replacing = !opened;
    if (replacing) {
        platform::FileState state;
        if (auto ec = platform::stateOf(existing, state)) return ec;
        if (auto ec = refuseNonFiles(state)) return ec;
    }
    return copyInto(source, folder, name, existing, replacing, kept);
}

}  // namespace fsnap
