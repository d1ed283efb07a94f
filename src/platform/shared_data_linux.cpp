// SPDX-License-Identifier: MIT
// Shared data, as the extent maps of Linux file systems tell it (FIEMAP).
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/file.hpp"
#include "platform/shared_data.hpp"

namespace fsnap::platform {
namespace {

// Extents asked for in one call.
constexpr std::size_t extentsPerCall = 64;

// Give up on files more fragmented than this: reading them is then the
// cheaper answer.
constexpr std::size_t mostExtents = 16384;

// Extent flags that leave the data's place or form uncertain: not yet on
// disk, encoded (a compressed extent is addressed as a whole, whatever part
// a file uses), stored inline or in a tail, or an unknown location.
constexpr std::uint32_t uncertain = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_ENCODED |
                                    FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_NOT_ALIGNED |
                                    FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;

// One call's worth of a file's extent map: the header and, after it, room
// for its extents.
class ExtentMap {
public:
    fiemap& header() { return *reinterpret_cast<fiemap*>(bytes_.data()); }
    const fiemap_extent& extent(std::size_t i) { return header().fm_extents[i]; }

private:
    alignas(
        fiemap) std::array<unsigned char, sizeof(fiemap) + extentsPerCall * sizeof(fiemap_extent)> bytes_{};
};

// Reads the extents from start on. FIEMAP_FLAG_SYNC has the kernel write
// the file's dirty pages out first: a write still in memory over a shared
// block does not show in the map until then, and the map would claim the
// old, shared data. A file that holds no unwritten change (an unchanged one)
// has nothing to write.
bool readExtents(int fd, std::uint64_t start, ExtentMap& map) {
    fiemap& header = map.header();
    header = fiemap{};
    header.fm_start = start;
    header.fm_length = FIEMAP_MAX_OFFSET - start;
    header.fm_flags = FIEMAP_FLAG_SYNC;
    header.fm_extent_count = extentsPerCall;
    int result = 0;
    do {
        result = ::ioctl(fd, FS_IOC_FIEMAP, &header);
    } while (result == -1 && errno == EINTR);
    return result == 0;
}

bool sameExtent(const fiemap_extent& a, const fiemap_extent& b) {
    return a.fe_logical == b.fe_logical && a.fe_physical == b.fe_physical && a.fe_length == b.fe_length &&
           a.fe_flags == b.fe_flags && (a.fe_flags & FIEMAP_EXTENT_SHARED) != 0 &&
           (a.fe_flags & uncertain) == 0;
}

}  // namespace

bool sharesAllData(File& a, File& b) {
    const int fdA = static_cast<int>(a.native());
    const int fdB = static_cast<int>(b.native());
    ExtentMap mapA;
    ExtentMap mapB;
    std::uint64_t start = 0;
    for (std::size_t seen = 0; seen < mostExtents;) {
        if (!readExtents(fdA, start, mapA) || !readExtents(fdB, start, mapB)) return false;
        const std::uint32_t count = mapA.header().fm_mapped_extents;
        // No extent at all: both empty or all holes, which reading settles
        // at no cost.
        if (count == 0 || count != mapB.header().fm_mapped_extents) return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!sameExtent(mapA.extent(i), mapB.extent(i))) return false;
        const fiemap_extent& last = mapA.extent(count - 1);
        if ((last.fe_flags & FIEMAP_EXTENT_LAST) != 0) return true;
        start = last.fe_logical + last.fe_length;
        seen += count;
    }
    return false;
}

}  // namespace fsnap::platform
