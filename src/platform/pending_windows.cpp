// SPDX-License-Identifier: MIT
// The pending file on Windows (see PendingFile in platform.hpp): a hidden
// file, protected like its source, marked to be removed when its handle
// closes, and renamed through that handle once complete.
#include <cstring>
#include <utility>
#include <vector>

#include "platform/hidden_names.hpp"
#include "platform/platform.hpp"
#include "platform/windows_paths.hpp"
#include "platform/windows_support.hpp"

namespace fsnap::platform {

using windows::handleOf;
using windows::lastError;
using windows::systemError;

namespace {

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
std::error_code createPendingFile(const std::string& folder, windows::Protection& protection, File& file,
                                  std::string& path, bool& marked) {
    return tryHiddenNames(
        folder,
        [&](const std::string& name) {
            std::wstring wide;
            if (auto ec = windows::widenPath(name, wide)) return ec;
            return windows::retryWhileHeld([&] {
                return withInterruptsHeld([&] {
                    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                                  windows::shareAll, protection.attributes(), CREATE_NEW,
                                                  protection.fileAttributes(), nullptr);
                    if (handle == INVALID_HANDLE_VALUE) return lastError();
                    file.adopt(windows::fromHandle(handle));
                    marked = setDeleteOnClose(handle, true);
                    removeFileOnInterrupt(name);
                    return std::error_code{};
                });
            });
        },
        path);
}

// Sets or clears the hidden attribute of an open file, keeping the others.
std::error_code setHidden(HANDLE handle, bool hidden) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return lastError();
    DWORD attributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    if (hidden) attributes |= FILE_ATTRIBUTE_HIDDEN;
    // Zero would mean "leave them as they are"; a file has at least NORMAL.
    FILE_BASIC_INFO change{};
    change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)) return lastError();
    return {};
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

}  // namespace

PendingFile::~PendingFile() { discard(); }

// The pending file is marked to be removed when its handle closes, so that
// not even a killed process leaves it behind; where the file system cannot
// mark it, it is removed by name instead.
std::error_code PendingFile::create(const std::string& folder, std::uint32_t /*permissions*/) {
    File none;
    return create(folder, none);
}

std::error_code PendingFile::create(const std::string& folder, File& source) {
    if (auto ec = discard()) return ec;
    windows::Protection protection;
    if (source.isOpen()) {
        if (auto ec = protection.readFrom(source)) return ec;
    }
    if (auto ec = createPendingFile(folder, protection, file_, path_, removedOnClose_)) return ec;
    folder_ = folder;
    open_ = true;
    return {};
}

// Named through its own handle, so that the file stays marked for removal
// until the moment it is renamed, and no other program can slip in between.
// A name held by another program for a moment is waited for.
std::error_code PendingFile::publish(const std::string& path, bool replace) {
    if (!open_) return systemError(ERROR_INVALID_HANDLE);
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
            keepFileOnInterrupt(path_);
            return std::error_code{};
        });
    });
    if (ec) {
        setHidden(handle, true);
        return windows::causeOfDenial(target, ec);
    }
    path_.clear();
    open_ = false;
    // The file's own record, its new name included, goes to disk with it.
    const auto flushed = ::FlushFileBuffers(handle) ? std::error_code{} : lastError();
    const auto closed = file_.close();
    return flushed ? flushed : closed;
}

std::error_code PendingFile::discard() {
    if (!open_) return {};
    open_ = false;
    HANDLE handle = handleOf(file_);
    keepFileOnInterrupt(path_);
    const bool marked = removedOnClose_ || setDeleteOnClose(handle, true);
    file_.close();
    const std::string path = std::exchange(path_, {});
    if (marked || path.empty()) return {};
    return removeFile(path);
}

}  // namespace fsnap::platform
