// SPDX-License-Identifier: MIT
// Shared syncs, the part that is the same on every system: the rule of
// which file systems honour a sync of the whole file system, and syncs of
// many files from several threads.
#include "platform/durability.hpp"
#include "platform/file.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace fsnap::platform {
namespace {

// Syncs in flight at once. The file system commits the syncs that arrive
// together as one; more threads than this add nothing but memory.
constexpr std::size_t syncThreads = 32;

// statfs's f_type of the local file systems whose sync of the whole file
// system writes every dirty file and commits the journal.
constexpr std::uint64_t ext234 = 0xEF53;
constexpr std::uint64_t xfs = 0x58465342;
constexpr std::uint64_t btrfs = 0x9123683E;
constexpr std::uint64_t f2fs = 0xF2F52010;

}  // namespace

SharedSync sharedSyncFor(std::uint64_t fileSystemType) {
    switch (fileSystemType) {
        case ext234:
        case xfs:
        case btrfs:
        case f2fs:
            return SharedSync::fileSystem;
        default:
            return SharedSync::eachFile;
    }
}

std::vector<std::error_code> syncEach(const std::vector<File*>& files) {
    std::vector<std::error_code> results(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) results[i] = syncFile(*files[i]);
    };
    const std::size_t threads = std::min(syncThreads, files.size());
    if (threads <= 1) {
        work();
        return results;
    }
    {
        // Each thread ends (is joined) before results is read.
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
    }
    return results;
}

}  // namespace fsnap::platform
