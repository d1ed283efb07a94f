// SPDX-License-Identifier: MIT
// Change notifications on folders: the kernel tells fsnap which entries of a
// watched folder were saved, and fsnap sleeps until it does. One
// implementation per system (notifications_linux.cpp: inotify;
// notifications_windows.cpp: ReadDirectoryChangesW), chosen in CMake.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fsnap::platform {

// What happened in one watched folder since the last wait.
struct FolderChanges {
    std::string folder;              // as it was given to add()
    std::vector<std::string> names;  // entries saved in it, each once, in UTF-8
    // The folder itself was removed or moved away: it is no longer watched
    // (add it again to watch whatever is at its path now).
    bool gone = false;

    // Adds name, unless it is there already.
    void add(std::string name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
};

// One batch of changes.
struct Changes {
    std::vector<FolderChanges> folders;
    // The system dropped notifications (its queue or buffer was full): any
    // entry of any watched folder may have changed unseen.
    bool overflow = false;

    // What happened in folder, made empty the first time.
    FolderChanges& of(const std::string& folder) {
        for (auto& entry : folders)
            if (entry.folder == folder) return entry;
        return folders.emplace_back(FolderChanges{folder, {}, false});
    }
};

// Waits without a time limit.
inline constexpr std::chrono::milliseconds waitForever = std::chrono::milliseconds::max();

// Watches folders for saved entries. An entry counts as saved when a
// program closes it after writing, renames or links another file onto its
// name, or creates it (Linux); when it is written, created or renamed onto
// its name (Windows, which has no notice of a close). Removals do not count.
// Folders are watched by path, one by one, not the folders inside them,
// unless added with Scope::tree (see add()). Move-only; the destructor
// stops every watch.
class FolderWatcher {
public:
    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    FolderWatcher(FolderWatcher&& other) noexcept;
    FolderWatcher& operator=(FolderWatcher&& other) noexcept;

    // Asks the system for notifications; the first call before any other.
    std::error_code open();

    // How far a watch reaches. Scope::tree asks for the folder and the
    // folders below it that are added with Scope::tree as well: where the
    // system watches a whole tree with one watch (Windows), a folder below
    // one watched so is only noted, costs no watch of its own, and its
    // entries are reported as its own; where it does not (Linux), every
    // folder gets a watch of its own as with Scope::folder. Either way,
    // only added folders are reported: the caller adds each folder of a
    // tree it wants, top first, and removes each it no longer wants. A
    // noted folder removed or moved away is reported gone, as is every
    // noted folder below it, and is no longer watched.
    enum class Scope { folder, tree };

    // Starts watching the folder at path (links followed). Fails when there
    // is nothing at path (errc::no_such_file_or_directory), when it is not a
    // folder (errc::not_a_directory on POSIX, ERROR_DIRECTORY on Windows) or
    // when the folder may not be read (errc::permission_denied,
    // ERROR_ACCESS_DENIED). Adding a folder that is watched already does
    // nothing.
    std::error_code add(const std::string& folder, Scope scope = Scope::folder);

    // Stops watching folder; nothing when it is not watched. Where a tree
    // has one watch, removing its top ends the reports of the folders noted
    // below it as well (the caller removes those too).
    void remove(const std::string& folder);

    // How many folders are watched.
    [[nodiscard]] std::size_t size() const;

    // Blocks in the kernel, using no processor time, until something changed
    // in a watched folder or timeout has passed (waitForever: no limit), and
    // then says what changed; nothing changed after a timeout. Ending the
    // process by a signal or console event while it waits is the caller's
    // interrupt handling's to do (see prepareProcess).
    std::error_code wait(std::chrono::milliseconds timeout, Changes& changes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether add() failed because the system's limit of watches is reached
// (Linux: ENOSPC from inotify); the setting that raises it, or empty where
// there is none.
bool isWatchLimit(const std::error_code& error);
std::string_view watchLimitSetting();

}  // namespace fsnap::platform
