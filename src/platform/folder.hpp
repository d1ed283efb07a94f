// SPDX-License-Identifier: MIT
// An open folder, and what fsnap does relative to one. Inside a folder that
// fsnap walks, a path is for printing and a Folder is for acting: each
// sub-folder is opened from its parent's handle without following a link,
// and every open, make, name, removal and sync of an entry is done in the
// folder whose handle was opened, so that nothing someone else changes
// between two calls (a folder swapped for a link, a renamed folder) leads
// fsnap outside it, and no whole path is needed to reach an entry at any
// depth. folder_posix.cpp acts through the *at() calls; folder_windows.cpp
// opens every folder without following a reparse point, checks the opened
// handle, and keeps it open without sharing its removal, so that the
// folder cannot be renamed, removed or replaced while fsnap acts in it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file.hpp"
#include "platform/listing.hpp"

namespace fsnap::platform {

// An open folder and its path (for messages). Move-only; closed when it
// goes away. A folder opened in another holds that one open as well, so
// that on Windows no folder on the way to it can be renamed meanwhile.
class Folder {
public:
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&&) noexcept = default;
    Folder& operator=(Folder&&) noexcept = default;
    ~Folder() = default;

    [[nodiscard]] bool isOpen() const { return handle_.isOpen(); }
    // The folder as fsnap names it in messages: as given, joined with the
    // names below it.
    [[nodiscard]] const std::string& path() const { return path_; }
    // The descriptor (POSIX) or HANDLE (Windows), as an integer.
    [[nodiscard]] std::intptr_t native() const { return handle_.native(); }
    void close() {
        handle_.close();
        parent_.reset();
    }

    // For the platform's own files: what the handle and path become when
    // the folder is opened.
    void adopt(File handle, std::string path, std::shared_ptr<const Folder> parent) {
        handle_ = std::move(handle);
        path_ = std::move(path);
        parent_ = std::move(parent);
    }

private:
    File handle_;
    std::string path_;
    std::shared_ptr<const Folder> parent_;
};

// A folder shared by every entry found in it.
using SharedFolder = std::shared_ptr<const Folder>;

// Opens the folder at path, links followed: the folder a user names.
std::error_code openFolder(const std::string& path, Folder& folder);

// Opens the entry name of parent as a folder without following a link:
// errc::too_many_symbolic_link_levels when it is a link (on Windows any
// reparse point: a junction, a symbolic link, a mount point), and
// errc::not_a_directory when it is anything else but a folder. The new
// folder's path is parent's joined with name; when parent is shared it is
// held open with it.
std::error_code openFolderIn(const SharedFolder& parent, std::string_view name, Folder& folder);

// Whether the error means that the entry opened is a link (see openFolderIn
// and openSourceIn).
bool isLinkError(const std::error_code& ec);

// The state of the entry name in folder. Unless followLink, a link is not
// followed (FileKind::other, as listFolder shows it).
std::error_code stateIn(const Folder& folder, std::string_view name, FileState& state,
                        bool followLink = false);

// The entries of folder that wanted accepts by name ("." and ".." never),
// each with the state of the entry itself, in the order the file system
// keeps them.
std::error_code listFolder(const Folder& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries);

// Opens the entry name in folder for reading, as openSource does. With
// followLink false, a link is not followed and gives
// errc::too_many_symbolic_link_levels (isLinkError).
std::error_code openSourceIn(const Folder& folder, std::string_view name, File& file, bool followLink);

// Opens the entry name in folder for reading, never following a link.
std::error_code openForReadingIn(const Folder& folder, std::string_view name, File& file);

// Makes the folder name in folder, durably (folder is synced) unless the
// caller syncs folder itself; an existing entry of that name gives
// errc::file_exists.
std::error_code makeFolderIn(const Folder& folder, std::string_view name, bool durably = true);

// Removes the file (not a folder) name from folder.
std::error_code removeFileIn(const Folder& folder, std::string_view name);

// Removes the empty folder name from folder.
std::error_code removeFolderIn(const Folder& folder, std::string_view name);

// Flushes the folder's entries to stable storage.
std::error_code syncFolder(const Folder& folder);

// Whether an entry named name fits in folder's file system.
bool nameFitsIn(const Folder& folder, std::string_view name);

// Whether the folder at path (not followed when a link) is the folder that
// is open: the same file on the same device. A change watch put on a path
// watches the folder fsnap walked only then.
bool isFolderAt(const Folder& folder, const std::string& path);

// Removes from folder the pending files (".fsnap-*.tmp") that no running
// fsnap is writing: those a crash or a kill left behind. listing is what
// listFolder gave for folder a moment ago, so that a run lists a folder once.
void removeStalePendingFiles(const Folder& folder, const std::vector<FolderEntry>& listing);

// Whether a file name is a pending file's (".fsnap-*.tmp"), for a listing
// that removeStalePendingFiles is to look through.
bool isPendingName(std::string_view name);

}  // namespace fsnap::platform
