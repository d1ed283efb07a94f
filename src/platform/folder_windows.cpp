// SPDX-License-Identifier: MIT
// An open folder on Windows (see folder.hpp). Every folder inside a tree is
// opened with FILE_FLAG_OPEN_REPARSE_POINT and its handle is asked what it
// is, so that a junction, a symbolic link or a mount point is seen for what
// it is and never entered. The handle stays open, shared for reading and
// writing but not for removal: while fsnap holds it, no program can rename,
// remove or replace the folder (that needs its removal right), and each
// folder holds its parent's handle too, so none on the way can be renamed
// either. The entries are then reached by the folder's path joined with
// their name, which leads to the very folder whose handle was checked.
// (Relative opens through NtCreateFile's root handle would do without the
// pinning, but Wine does not take a root handle for every call this needs:
// renames and ReplaceFileW name their target by path.)
#include "platform/file.hpp"
#include "platform/folder.hpp"
#include "platform/hidden_names.hpp"
#include "platform/links.hpp"
#include "platform/listing.hpp"
#include "platform/names.hpp"
#include "platform/windows_support.hpp"

namespace fsnap::platform {

using windows::handleOf;
using windows::lastError;

namespace {

// Shared with every program except for removal, which would let one rename
// the folder away under fsnap.
constexpr DWORD sharePinned = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string joined(const Folder& folder, std::string_view name) {
    std::string path = folder.path();
    // "C:" is the current folder of drive C, which takes no separator.
    if (!path.empty() && !isSeparator(path.back()) && path.back() != ':') path += separator();
    path += name;
    return path;
}

std::error_code linkFound() { return std::make_error_code(std::errc::too_many_symbolic_link_levels); }

// Opens path (not following a reparse point when followLink is false) with
// access and share, and says what the handle found: a reparse point that
// names another file (a junction, a symbolic link, a mount point) counts as
// a link; others, such as files a sync client keeps in the cloud, are files
// themselves.
std::error_code openChecked(const std::string& path, DWORD access, DWORD share, bool followLink, File& file,
                            bool& isLink, bool& isFolder) {
    std::wstring wide;
    if (auto ec = windows::widenPath(path, wide)) return ec;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    file.adopt(windows::fromHandle(handle));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return lastError();
    isLink =
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
    isFolder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return {};
}

}  // namespace

std::error_code openFolder(const std::string& path, Folder& folder) {
    File handle;
    bool isLink = false;
    bool isFolder = false;
    if (auto ec = openChecked(path, FILE_READ_ATTRIBUTES, sharePinned, true, handle, isLink, isFolder)) {
        // A folder on the way to a file that is missing is a missing path,
        // as the file's own open would have said.
        if (ec == windows::systemError(ERROR_FILE_NOT_FOUND))
            return windows::systemError(ERROR_PATH_NOT_FOUND);
        return ec;
    }
    if (!isFolder) return std::make_error_code(std::errc::not_a_directory);
    folder.adopt(std::move(handle), path, nullptr);
    return {};
}

std::error_code openFolderIn(const SharedFolder& parent, std::string_view name, Folder& folder) {
    File handle;
    bool isLink = false;
    bool isFolder = false;
    const std::string path = joined(*parent, name);
    if (auto ec = openChecked(path, FILE_READ_ATTRIBUTES, sharePinned, false, handle, isLink, isFolder))
        return ec;
    if (isLink) return linkFound();
    if (!isFolder) return std::make_error_code(std::errc::not_a_directory);
    folder.adopt(std::move(handle), path, parent);
    return {};
}

bool isLinkError(const std::error_code& ec) { return ec == std::errc::too_many_symbolic_link_levels; }

std::error_code stateIn(const Folder& folder, std::string_view name, FileState& state, bool followLink) {
    if (followLink) return stateOfPath(joined(folder, name), state);
    return stateOfEntry(joined(folder, name), state);
}

std::error_code listFolder(const Folder& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries) {
    return listFolder(folder.path(), wanted, entries);
}

std::error_code openSourceIn(const Folder& folder, std::string_view name, File& file, bool followLink) {
    const std::string path = joined(folder, name);
    if (followLink) return openSource(path, file);
    bool isLink = false;
    bool isFolder = false;
    if (auto ec = openChecked(path, GENERIC_READ, windows::shareAll, false, file, isLink, isFolder)) {
        // A folder opens for reading only by its attributes, which the
        // caller then refuses as a folder.
        if (ec != windows::systemError(ERROR_ACCESS_DENIED)) return ec;
        if (auto again =
                openChecked(path, FILE_READ_ATTRIBUTES, windows::shareAll, false, file, isLink, isFolder))
            return ec;
        if (!isFolder) return ec;
    }
    if (isLink) {
        file.close();
        return linkFound();
    }
    return {};
}

std::error_code openForReadingIn(const Folder& folder, std::string_view name, File& file) {
    return openSourceIn(folder, name, file, false);
}

// As makeDirectory: the file system's journal makes the new entry durable.
// A folder's entries need no sync of their own here (see syncFolder).
std::error_code makeFolderIn(const Folder& folder, std::string_view name, bool /*durably*/) {
    return makeDirectory(joined(folder, name));
}

std::error_code removeFileIn(const Folder& folder, std::string_view name) {
    return removeFile(joined(folder, name));
}

std::error_code removeFolderIn(const Folder& folder, std::string_view name) {
    return removeDirectory(joined(folder, name));
}

// See syncDirectory: PendingFile::publish flushes the renamed file instead.
std::error_code syncFolder(const Folder& /*folder*/) { return {}; }

bool nameFitsIn(const Folder& folder, std::string_view name) { return nameFits(folder.path(), name); }

bool isFolderAt(const Folder& folder, const std::string& path) {
    File other;
    bool isLink = false;
    bool isFolder = false;
    if (openChecked(path, FILE_READ_ATTRIBUTES, windows::shareAll, false, other, isLink, isFolder) ||
        isLink || !isFolder)
        return false;
    BY_HANDLE_FILE_INFORMATION open{};
    BY_HANDLE_FILE_INFORMATION named{};
    if (!::GetFileInformationByHandle(windows::toHandle(folder.native()), &open) ||
        !::GetFileInformationByHandle(handleOf(other), &named))
        return false;
    return open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

}  // namespace fsnap::platform
