// SPDX-License-Identifier: MIT
// Change notifications on Windows, by ReadDirectoryChangesW. Each watched
// folder is open with a read of its changes always pending; all of them
// complete on one I/O completion port, on which the wait sleeps, so any
// number of folders costs one wait.
//
// An entry counts as saved when it is added (created, or moved in), renamed
// onto the name, or modified (written, or its size set). Windows gives no
// notice of a close: a program that writes for longer than the settle time
// with pauses in between may get a snapshot of what it had written so far,
// and another when its last write settles. Removals and the old name of a
// rename do not count.
//
// A tree (Scope::tree) is one watch of its top folder with its subtree: the
// folders below it that the caller adds are only noted, so a tree of any
// size costs one handle and one pending read. The subtree's records name an
// entry by its path below the top; those in noted folders are reported as
// their folder's, the others (hidden folders, snapshot folders) dropped. A
// noted folder whose entry is removed or renamed away is reported gone.
#include "platform/notifications.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

#include "platform/file.hpp"
#include "platform/names.hpp"
#include "platform/utf.hpp"
#include "platform/windows_support.hpp"

#include <windows.h>

namespace fsnap::platform {
namespace {

using windows::lastError;
using windows::systemError;

constexpr DWORD fileFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
// A tree also follows its folders: made, removed and renamed.
constexpr DWORD treeFilter = fileFilter | FILE_NOTIFY_CHANGE_DIR_NAME;

// What one pending read can report before the system gives up and says that
// it overflowed; more than 64 KiB is refused on network drives. A tree's
// read gathers the records of all its folders.
constexpr DWORD folderBufferBytes = 16 * 1024;
constexpr DWORD treeBufferBytes = 64 * 1024;

// A path in the form under which two spellings of one folder's path compare
// equal: '\' between its names, none at the end, in upper case.
std::string pathKey(std::string_view path) {
    std::string key(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    while (key.size() > 1 && key.back() == '\\') key.pop_back();
    return entryKey(key);
}

// Whether key (a pathKey) is below the folder whose pathKey is top.
bool isBelow(const std::string& key, const std::string& top) {
    return key.size() > top.size() + 1 && key.starts_with(top) && key[top.size()] == '\\';
}

// Whether a record's action is a save of its entry; removals and the old
// name of a rename are not.
bool isSave(DWORD action) {
    return action == FILE_ACTION_ADDED || action == FILE_ACTION_MODIFIED ||
           action == FILE_ACTION_RENAMED_NEW_NAME;
}

// The most completions one wait collects once the first has come.
constexpr int batchLimit = 64;

// One watched folder: its handle, and the read that is pending on it. The
// system writes into the buffer and the OVERLAPPED until that read has
// completed, so a watch is never moved and never freed before.
struct Watch {
    Watch() = default;
    ~Watch() { stop(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    std::string folder;
    std::string key;    // pathKey(folder)
    bool tree = false;  // with its subtree
    File directory;
    File done;  // the read's event: lets stop() wait for a cancelled read
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer;  // DWORD-aligned, as the records are
    bool reading = false;

    [[nodiscard]] HANDLE handle() const { return windows::handleOf(directory); }

    std::error_code read() {
        overlapped = {};
        overlapped.hEvent = windows::handleOf(done);
        if (!::ReadDirectoryChangesW(handle(), buffer.data(),
                                     static_cast<DWORD>(buffer.size() * sizeof(DWORD)), tree ? TRUE : FALSE,
                                     tree ? treeFilter : fileFilter, nullptr, &overlapped, nullptr))
            return lastError();
        reading = true;
        return {};
    }

    // Cancels the pending read and waits until the system is done with it.
    // Its completion still reaches the port; the watch's key, never given
    // out again, tells the wait to drop it.
    void stop() {
        if (!reading) return;
        ::CancelIoEx(handle(), &overlapped);
        DWORD count = 0;
        ::GetOverlappedResult(handle(), &overlapped, &count, TRUE);
        reading = false;
    }

    // Calls take(action, name) for each record of a completed read of
    // count bytes, name being the entry's path below the folder.
    template <typename Take>
    void records(DWORD count, const Take& take) const {
        const auto* bytes = reinterpret_cast<const std::byte*>(buffer.data());
        for (DWORD offset = 0; offset + sizeof(FILE_NOTIFY_INFORMATION) <= count;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes + offset);
            take(info->Action,
                 utf16ToUtf8(std::wstring_view(info->FileName, info->FileNameLength / sizeof(WCHAR))));
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
};

}  // namespace

struct FolderWatcher::State {
    File port;  // declared first, so closed last, after every watch
    ULONG_PTR nextKey = 1;
    std::map<std::string, ULONG_PTR> keys;                // folder -> its watch's key
    std::map<ULONG_PTR, std::unique_ptr<Watch>> watches;  // key -> watch
    std::map<std::string, std::string> noted;             // pathKey -> folder, for folders below a tree

    [[nodiscard]] bool underTree(const std::string& key) const {
        return std::any_of(watches.begin(), watches.end(), [&](const auto& watch) {
            return watch.second->tree && isBelow(key, watch.second->key);
        });
    }

    // Forgets the noted folders at and below key.
    void forgetNoted(const std::string& key) {
        noted.erase(key);
        const std::string below = key + '\\';
        for (auto at = noted.lower_bound(below); at != noted.end() && at->first.starts_with(below);)
            at = noted.erase(at);
    }

    // Puts a completed read of the watch into changes.
    void collect(const Watch& watch, DWORD count, Changes& changes) {
        watch.records(count, [&](DWORD action, std::string path) {
            if (!watch.tree) {
                if (isSave(action)) changes.of(watch.folder).add(std::move(path));
                return;
            }
            const std::size_t last = path.find_last_of("\\/");
            if (!isSave(action)) {
                const auto gone = noted.find(watch.key + '\\' + pathKey(path));
                if (gone == noted.end()) return;
                changes.of(gone->second).gone = true;
                forgetNoted(gone->first);
                return;
            }
            if (last == std::string::npos) {
                changes.of(watch.folder).add(std::move(path));
                return;
            }
            const auto folder =
                noted.find(watch.key + '\\' + pathKey(std::string_view(path).substr(0, last)));
            if (folder != noted.end()) changes.of(folder->second).add(path.substr(last + 1));
        });
    }

    [[nodiscard]] HANDLE portHandle() const { return windows::handleOf(port); }

    // Handles one completion of the watch with key.
    void complete(ULONG_PTR key, bool succeeded, DWORD count, DWORD error, Changes& changes) {
        const auto found = watches.find(key);
        if (found == watches.end()) return;  // a read cancelled by remove()
        Watch& watch = *found->second;
        watch.reading = false;
        bool gone = false;
        if (succeeded && count > 0) {
            collect(watch, count, changes);
        } else if (succeeded || error == ERROR_NOTIFY_ENUM_DIR) {
            // Nothing returned: more changed than the buffer could hold.
            changes.overflow = true;
        } else {
            // The folder was removed, or its drive went away.
            gone = true;
        }
        if (!gone && watch.read()) gone = true;
        if (!gone) return;
        changes.of(watch.folder).gone = true;
        if (watch.tree) forgetNoted(watch.key);
        keys.erase(watch.folder);
        watches.erase(found);
    }
};

FolderWatcher::FolderWatcher() : state_(std::make_unique<State>()) {}

FolderWatcher::~FolderWatcher() = default;

FolderWatcher::FolderWatcher(FolderWatcher&& other) noexcept = default;

FolderWatcher& FolderWatcher::operator=(FolderWatcher&& other) noexcept = default;

std::error_code FolderWatcher::open() {
    HANDLE port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (port == nullptr) return lastError();
    state_->port.adopt(windows::fromHandle(port));
    return {};
}

std::error_code FolderWatcher::add(const std::string& folder, Scope scope) {
    if (state_->keys.contains(folder)) return {};
    const std::string spelled = pathKey(folder);
    const bool tree = scope == Scope::tree;
    if (tree && state_->noted.contains(spelled)) return {};
    std::wstring wide;
    if (auto ec = windows::widenPath(folder, wide)) return ec;
    // Every sharing allowed: watching a folder must not keep anyone from
    // renaming or removing it, or anything in it.
    HANDLE directory = ::CreateFileW(
        wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (directory == INVALID_HANDLE_VALUE) return lastError();
    auto watch = std::make_unique<Watch>();
    watch->directory.adopt(windows::fromHandle(directory));
    // A file opens the same way; only a folder has changes to read.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(directory, &info)) return lastError();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return systemError(ERROR_DIRECTORY);
    // A folder below a tree's top is noted, and its handle closed again.
    // It was opened all the same: that proves it a folder fsnap may list,
    // as its own watch would, and Wine's subtree watch reaches only the
    // folders below it that some program has opened.
    if (tree && state_->underTree(spelled)) {
        state_->noted.emplace(spelled, folder);
        return {};
    }
    watch->folder = folder;
    watch->key = spelled;
    watch->tree = tree;
    watch->buffer.resize((tree ? treeBufferBytes : folderBufferBytes) / sizeof(DWORD));
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) return lastError();
    watch->done.adopt(windows::fromHandle(done));
    const ULONG_PTR key = state_->nextKey++;
    if (::CreateIoCompletionPort(directory, state_->portHandle(), key, 0) == nullptr) return lastError();
    if (auto ec = watch->read()) return ec;
    state_->keys.emplace(folder, key);
    state_->watches.emplace(key, std::move(watch));
    return {};
}

void FolderWatcher::remove(const std::string& folder) {
    const auto key = state_->keys.find(folder);
    if (key == state_->keys.end()) {
        const auto noted = state_->noted.find(pathKey(folder));
        if (noted != state_->noted.end() && noted->second == folder) state_->noted.erase(noted);
        return;
    }
    const auto watch = state_->watches.find(key->second);
    if (watch->second->tree) state_->forgetNoted(watch->second->key);
    state_->watches.erase(watch);
    state_->keys.erase(key);
}

std::size_t FolderWatcher::size() const { return state_->keys.size() + state_->noted.size(); }

std::error_code FolderWatcher::wait(std::chrono::milliseconds timeout, Changes& changes) {
    changes = {};
    const bool forever = timeout == waitForever;
    const ULONGLONG start = ::GetTickCount64();
    const auto limit = static_cast<ULONGLONG>(std::max<std::int64_t>(timeout.count(), 0));
    int collected = 0;
    for (;;) {
        DWORD wait = 0;
        if (collected == 0 && forever) {
            wait = INFINITE;
        } else if (collected == 0) {
            const ULONGLONG passed = ::GetTickCount64() - start;
            wait = static_cast<DWORD>(std::min<ULONGLONG>(passed < limit ? limit - passed : 0, INFINITE - 1));
        }
        DWORD count = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL succeeded =
            ::GetQueuedCompletionStatus(state_->portHandle(), &count, &key, &overlapped, wait);
        const DWORD error = succeeded ? ERROR_SUCCESS : ::GetLastError();
        if (overlapped == nullptr) {
            // Nothing came in time; anything else is the port's own failure.
            if (error == WAIT_TIMEOUT) return {};
            return systemError(error);
        }
        const bool known = state_->watches.contains(key);
        state_->complete(key, succeeded != FALSE, count, error, changes);
        // A stale completion of a removed watch does not end the wait.
        if (known) ++collected;
        if (collected >= batchLimit) return {};
    }
}

// Windows has no limit of its own on the folders one process watches.
bool isWatchLimit(const std::error_code&) { return false; }

std::string_view watchLimitSetting() { return {}; }

}  // namespace fsnap::platform
