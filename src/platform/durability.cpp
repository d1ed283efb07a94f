// SPDX-License-Identifier: MIT
// Shared syncs, the part that is the same on every system: the rule of
// which file systems honour a sync of the whole file system, and syncs of
// many files from several threads.
#include "platform/durability.hpp"
#include "platform/file.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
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

namespace {

// Runs step for each index below count, several at once, each result in
// its place.
std::vector<std::error_code> eachAtOnce(std::size_t count,
                                        const std::function<std::error_code(std::size_t)>& step) {
    std::vector<std::error_code> results(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) results[i] = step(i);
    };
    const std::size_t threads = std::min(syncThreads, count);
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

}  // namespace

std::vector<std::error_code> syncEach(const std::vector<File*>& files) {
    return eachAtOnce(files.size(), [&](std::size_t i) { return syncFile(*files[i]); });
}

std::vector<std::error_code> syncEach(const std::vector<const Folder*>& folders) {
    return eachAtOnce(folders.size(), [&](std::size_t i) { return syncFolder(*folders[i]); });
}

}  // namespace fsnap::platform
