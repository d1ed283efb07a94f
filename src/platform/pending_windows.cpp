// SPDX-License-Identifier: MIT
// The pending file on Windows (see PendingFile in pending.hpp): a hidden
// file, protected like its source, marked to be removed when its handle
// closes, and renamed through that handle once complete.
#include <cstring>
#include <utility>
#include <vector>

#include "platform/file.hpp"
#include "platform/folder.hpp"
#include "platform/hidden_names.hpp"
#include "platform/interrupts.hpp"
#include "platform/listing.hpp"
#include "platform/names.hpp"
#include "platform/pending.hpp"
#include "platform/windows_paths.hpp"
#include "platform/windows_support.hpp"

namespace fsnap::platform {

using windows::handleOf;
using windows::lastError;
using windows::systemError;

namespace {

// The entry name of folder: the folder's handle, held open without sharing
// its removal (folder.hpp), keeps the path leading to it.
std::string pathIn(const Folder& folder, std::string_view name) {
    std::string path = folder.path();
    // "C:" is the current folder of drive C, which takes no separator.
    if (!path.empty() && !isSeparator(path.back()) && path.back() != ':') path += separator();
    path += name;
    return path;
}

// Marks an open file (opened with DELETE access) to be removed when its last
// handle is closed, or takes the mark away again; false where the file
// system cannot do that.
bool setDeleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Creates a new, hidden file in folder under a hidden name no other entry
// has, opened with the right to rename and remove it through its handle.
// While fsnap holds that right, any other program that opens the file must
// share its removal, so none can keep it from being named or removed. The
// file is marked for removal (marked says whether the file system allowed
// that) and registered for removal on interrupt from the moment it exists.
std::error_code createPendingFile(const Folder& folder, windows::Protection& protection, File& file,
                                  std::string& hidden, bool& marked) {
    return tryHiddenNames(
        [&](const std::string& name) {
            const std::string path = pathIn(folder, name);
            std::wstring wide;
            if (auto ec = windows::widenPath(path, wide)) return ec;
            return windows::retryWhileHeld([&] {
                return withInterruptsHeld([&] {
                    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                                  windows::shareAll, protection.attributes(), CREATE_NEW,
                                                  protection.fileAttributes(), nullptr);
                    if (handle == INVALID_HANDLE_VALUE) return lastError();
                    file.adopt(windows::fromHandle(handle));
                    marked = setDeleteOnClose(handle, true);
                    removeFileOnInterrupt(path);
                    return std::error_code{};
                });
            });
        },
        hidden);
}

// Sets or clears one attribute of an open file, keeping the others.
std::error_code setAttribute(HANDLE handle, DWORD attribute, bool set) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return lastError();
    DWORD attributes = basic.FileAttributes & ~attribute;
    if (set) attributes |= attribute;
    // Zero would mean "leave them as they are"; a file has at least NORMAL.
    FILE_BASIC_INFO change{};
    change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)) return lastError();
    return {};
}

std::error_code setHidden(HANDLE handle, bool hidden) {
    return setAttribute(handle, FILE_ATTRIBUTE_HIDDEN, hidden);
}

// Marks an open pending file that is being given up to be removed when its
// handle closes. A read-only file cannot be marked, nor removed by name, so
// that attribute goes first: Wine, which keeps it in a file's mode, makes a
// pending file read-only when its access list comes from a read-only file.
bool markForRemoval(HANDLE handle) {
    if (setDeleteOnClose(handle, true)) return true;
    return !setAttribute(handle, FILE_ATTRIBUTE_READONLY, false) && setDeleteOnClose(handle, true);
}

// The rename request for an open file: the new name in the system's native
// form, which is what the call takes.
std::vector<std::byte> renameRequest(const std::wstring& target, bool replace) {
    const std::wstring native = windows::nativePath(target);
    const std::size_t nameBytes = native.size() * sizeof(wchar_t);
    // The structure's own one character leaves room for the final NUL.
    std::vector<std::byte> request(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(request.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, native.data(), nameBytes);
    return request;
}

// Whether ReplaceFileW can replace the file at path: whether it can be
// opened for its removal (a program that holds it without sharing that
// gives ERROR_SHARING_VIOLATION), and is not read-only, which ReplaceFileW
// would refuse with ERROR_ACCESS_DENIED; ERROR_FILE_READ_ONLY says why.
std::error_code replaceable(const std::wstring& path) {
    HANDLE handle = ::CreateFileW(path.c_str(), DELETE, windows::shareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    File probe;
    probe.adopt(windows::fromHandle(handle));
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return lastError();
    if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return systemError(ERROR_FILE_READ_ONLY);
    return {};
}

// path with its last part spelt as the folder spells it, so that a file
// replaced by a name typed in another letter case keeps its own name
// (ReplaceFileW gives it the case of the name it is given); path itself
// when no entry has that name.
std::wstring spelledAsOnDisk(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search =
        ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return path;
    ::FindClose(search);
    return path.substr(0, path.find_last_of(L'\\') + 1) + found.cFileName;
}

}  // namespace

// A live run holds its pending file open from its creation to its rename
// or removal, and only a handle that shares nothing can be opened while no
// other handle is: so a file that opens that way here is one no running
// fsnap is writing (a crash without the removal mark, a kill, a power cut),
// and it is removed through that handle. The handle is closed with the
// process however that ends, so a crashed run never keeps its file.
void removeStalePendingFiles(const Folder& folder, const std::vector<FolderEntry>& listing) {
    for (const auto& entry : listing) {
        if (!isHiddenName(entry.name) || entry.state.kind != FileKind::regular) continue;
        std::wstring wide;
        if (windows::widenPath(pathIn(folder, entry.name), wide)) continue;
        HANDLE handle = ::CreateFileW(wide.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) continue;
        File candidate;
        candidate.adopt(windows::fromHandle(handle));
        setDeleteOnClose(handle, true);
    }
}

PendingFile::~PendingFile() { discard(); }

// The pending file is marked to be removed when its handle closes, so that
// not even a killed process leaves it behind; where the file system cannot
// mark it, it is removed by name instead.
std::error_code PendingFile::create(const Folder& folder, std::uint32_t /*permissions*/) {
    File none;
    return create(folder, none);
}

std::error_code PendingFile::create(const Folder& folder, File& source) {
    if (auto ec = discard()) return ec;
    windows::Protection protection;
    if (source.isOpen()) {
        if (auto ec = protection.readFrom(source)) return ec;
    }
    if (auto ec = createPendingFile(folder, protection, file_, name_, removedOnClose_)) return ec;
    folder_ = &folder;
    open_ = true;
    return {};
}

// Named through its own handle, so that the file stays marked for removal
// until the moment it is renamed, and no other program can slip in between.
// A name held by another program for a moment is waited for.
std::error_code PendingFile::publish(std::string_view name, bool replace) {
    if (!open_) return systemError(ERROR_INVALID_HANDLE);
    const std::string path = pathIn(*folder_, name);
    std::wstring target;
    if (auto ec = windows::widenPath(path, target)) return ec;
    const std::vector<std::byte> request = renameRequest(target, replace);
    HANDLE handle = handleOf(file_);
    if (auto ec = setHidden(handle, false)) return ec;
    auto ec = windows::retryWhileHeld([&] {
        return withInterruptsHeld([&] {
            if (removedOnClose_ && !setDeleteOnClose(handle, false)) return lastError();
            if (!::SetFileInformationByHandle(handle, FileRenameInfo, const_cast<std::byte*>(request.data()),
                                              static_cast<DWORD>(request.size()))) {
                const auto failed = lastError();
                if (removedOnClose_) setDeleteOnClose(handle, true);
                return failed;
            }
            keepFileOnInterrupt(pathIn(*folder_, name_));
            return std::error_code{};
        });
    });
    if (ec) {
        setHidden(handle, true);
        return windows::causeOfDenial(target, ec);
    }
    name_.clear();
    open_ = false;
    // The file's own record, its new name included, goes to disk with it.
    const auto flushed = ::FlushFileBuffers(handle) ? std::error_code{} : lastError();
    const auto closed = file_.close();
    return flushed ? flushed : closed;
}

// ReplaceFileW gives the new file the replaced one's attributes and access
// list. It opens the new file by name and shares it with no one, so the
// handle must be closed first, and from then on the file can be removed
// only by name, which its access list (the replaced file's) may forbid.
// What would make ReplaceFileW fail is therefore looked at while the file
// is still open and marked for removal: a program that holds the replaced
// file is waited for there, and a read-only file is refused.
std::error_code PendingFile::publishOver(std::string_view name) {
    if (!open_) return systemError(ERROR_INVALID_HANDLE);
    const std::string path = pathIn(*folder_, name);
    const std::string hidden = pathIn(*folder_, name_);
    std::wstring target;
    std::wstring replacement;
    if (auto ec = windows::widenPath(path, target)) return ec;
    if (auto ec = windows::widenPath(hidden, replacement)) return ec;
    target = spelledAsOnDisk(target);
    if (auto ec = windows::retryWhileHeld([&] { return replaceable(target); }))
        return windows::causeOfDenial(target, ec);
    HANDLE handle = handleOf(file_);
    if (auto ec = setHidden(handle, false)) return ec;
    // Until it is in place, the file is removed by name: by an interrupt,
    // for which it stays registered, and by discard.
    if (removedOnClose_ && !setDeleteOnClose(handle, false)) return lastError();
    removedOnClose_ = false;
    if (auto ec = file_.close()) return ec;
    auto ec = windows::retryWhileHeld([&] {
        return withInterruptsHeld([&] {
            if (!::ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                                nullptr, nullptr)) {
                const auto failed = lastError();
                // The replaced file is gone and the new one kept its name:
                // it is moved into the empty place.
                if (failed.value() != ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                    !::MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
                    return failed;
            }
            keepFileOnInterrupt(hidden);
            return std::error_code{};
        });
    });
    if (ec) return windows::causeOfDenial(target, ec);
    name_.clear();
    open_ = false;
    return {};
}

std::error_code PendingFile::discard() {
    if (!open_) return {};
    open_ = false;
    HANDLE handle = handleOf(file_);
    const std::string name = std::exchange(name_, {});
    const std::string path = pathIn(*folder_, name);
    keepFileOnInterrupt(path);
    // After a failed publishOver the handle is closed already.
    const bool marked = removedOnClose_ || (file_.isOpen() && markForRemoval(handle));
    file_.close();
    if (marked || name.empty()) return {};
    return removeFile(path);
}

}  // namespace fsnap::platform
