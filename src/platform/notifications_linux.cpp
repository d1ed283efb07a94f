// SPDX-License-Identifier: MIT
// Change notifications on Linux, by inotify. One inotify instance holds a
// watch per folder; poll() sleeps in the kernel until it has events.
//
// The events that mean "an entry was saved" are chosen so that every way a
// program completes a save is seen once the save is complete:
//   IN_CLOSE_WRITE  a file opened for writing was closed: a write in place
//                   (cp over it, a shell's >, an editor that rewrites the
//                   file), and a new file written under the name;
//   IN_MOVED_TO     a file was renamed onto the name: an editor's or sed -i's
//                   save through a temporary file;
//   IN_CREATE       an entry appeared at the name without being written
//                   there: a hard link (ln), a symbolic link, a file made by
//                   another name's rename... A new file that is being written
//                   gets its IN_CLOSE_WRITE as well, so at worst a writer
//                   that pauses longer than the settle time gets one more
//                   snapshot when it closes.
// IN_MODIFY is left out on purpose: it comes with every write(), in the
// middle of a save, and a program that keeps a file open is not done with
// it. IN_DELETE and IN_MOVED_FROM are not saves: a file that goes away has
// nothing to snapshot. IN_ATTRIB changes no byte.
#include "platform/notifications.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/file.hpp"

namespace fsnap::platform {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// IN_ONLYDIR refuses anything but a folder (ENOTDIR); IN_EXCL_UNLINK leaves
// out the closes of files that were already replaced or removed, whose old
// name says nothing about what the name holds now. IN_MOVE_SELF tells that
// the folder is no longer at its path; IN_IGNORED, which comes without
// asking, that it is gone (removed, or its file system unmounted).
constexpr std::uint32_t watchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

}  // namespace

struct FolderWatcher::State {
    File inotify;
    // One watch can stand for several paths of the same folder ("." and
    // "./", a link): the kernel gives the same descriptor for them.
    std::map<std::string, int> watches;               // folder -> watch descriptor
    std::map<int, std::vector<std::string>> folders;  // watch descriptor -> its folders
    // Room for at least one event with the longest name; aligned for the
    // events that the kernel writes into it.
    alignas(inotify_event) std::array<char, std::size_t{64} * 1024> buffer{};

    // Forgets the watch descriptor wd, marking each of its folders gone.
    void lose(int wd, Changes& changes) {
        const auto found = folders.find(wd);
        if (found == folders.end()) return;
        for (const auto& folder : found->second) {
            changes.of(folder).gone = true;
            watches.erase(folder);
        }
        folders.erase(found);
    }

    void take(const inotify_event& event, Changes& changes) {
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            changes.overflow = true;
            return;
        }
        if ((event.mask & IN_IGNORED) != 0) {
            lose(event.wd, changes);
            return;
        }
        if ((event.mask & IN_MOVE_SELF) != 0) {
            // The watch would follow the folder to its new place, where
            // fsnap's names do not point.
            ::inotify_rm_watch(static_cast<int>(inotify.native()), event.wd);
            lose(event.wd, changes);
            return;
        }
        const auto found = folders.find(event.wd);
        if (found == folders.end() || event.len == 0) return;
        const std::string name(event.name, ::strnlen(event.name, event.len));
        for (const auto& folder : found->second) changes.of(folder).add(name);
    }
};

FolderWatcher::FolderWatcher() : state_(std::make_unique<State>()) {}

FolderWatcher::~FolderWatcher() = default;

FolderWatcher::FolderWatcher(FolderWatcher&& other) noexcept = default;

FolderWatcher& FolderWatcher::operator=(FolderWatcher&& other) noexcept = default;

std::error_code FolderWatcher::open() {
    // Non-blocking: the wait sleeps in poll(), and a read never blocks.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd == -1) return lastError();
    state_->inotify.adopt(fd);
    return {};
}

// inotify watches one folder per watch: a tree is the folders added.
std::error_code FolderWatcher::add(const std::string& folder, Scope /*scope*/) {
    if (state_->watches.contains(folder)) return {};
    if (folder.find('\0') != std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    // Never through a link, and only on a folder: what is at the path now
    // may not be what was walked (the caller checks that it is).
    const int wd = ::inotify_add_watch(static_cast<int>(state_->inotify.native()), folder.c_str(),
                                       watchMask | IN_DONT_FOLLOW | IN_ONLYDIR);
    if (wd == -1) return lastError();
    state_->watches.emplace(folder, wd);
    state_->folders[wd].push_back(folder);
    return {};
}

void FolderWatcher::remove(const std::string& folder) {
    const auto watch = state_->watches.find(folder);
    if (watch == state_->watches.end()) return;
    const int wd = watch->second;
    state_->watches.erase(watch);
    auto& paths = state_->folders[wd];
    std::erase(paths, folder);
    if (!paths.empty()) return;
    state_->folders.erase(wd);
    // Events still queued for it find no folder and are dropped; the kernel
    // does not hand the number out again soon (it counts upwards).
    ::inotify_rm_watch(static_cast<int>(state_->inotify.native()), wd);
}

std::size_t FolderWatcher::size() const { return state_->watches.size(); }

std::error_code FolderWatcher::wait(std::chrono::milliseconds timeout, Changes& changes) {
    changes = {};
    const int fd = static_cast<int>(state_->inotify.native());
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout == waitForever;
    const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
    for (;;) {
        int left = -1;
        if (!forever) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            left = static_cast<int>(std::clamp<std::int64_t>(rest.count(), 0, 1 << 30));
        }
        pollfd ready{fd, POLLIN, 0};
        const int n = ::poll(&ready, 1, left);
        if (n == -1) {
            // A signal that does not end the process (a stop and a
            // continue) cuts the sleep short; sleep on.
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) return {};
        const ssize_t size = ::read(fd, state_->buffer.data(), state_->buffer.size());
        if (size == -1) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return lastError();
        }
        // One read per call: a storm of events cannot keep the caller from
        // acting on the first of them; the rest wait in the kernel.
        // The kernel pads each name so that the next event is aligned.
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(state_->buffer.data() + offset);
            state_->take(*event, changes);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        return {};
    }
}

bool isWatchLimit(const std::error_code& error) { return error == std::errc::no_space_on_device; }

std::string_view watchLimitSetting() { return "fs.inotify.max_user_watches"; }

}  // namespace fsnap::platform
