// SPDX-License-Identifier: MIT
// The Windows file system calls: opening, looking at, reading, writing,
// syncing and removing files and folders, and what a name may be here.
// fsnap keeps paths in UTF-8; widenPath() is the one place where a path
// becomes the UTF-16 that the wide (W) API takes, and only that API is
// called.
#include <algorithm>

#include "platform/file.hpp"
#include "platform/names.hpp"
#include "platform/utf.hpp"
#include "platform/windows_paths.hpp"
#include "platform/windows_support.hpp"

namespace fsnap::platform {

namespace windows {

std::error_code widenPath(const std::string& path, std::wstring& wide) {
    if (path.find('\0') != std::string::npos) return systemError(ERROR_INVALID_NAME);
    wide = utf8ToUtf16(path);
    // The system takes an extended path literally, so the '/' that fsnap
    // puts between a folder given so and a name in it must become a
    // backslash here.
    if (isExtendedPath(wide)) {
        std::replace(wide.begin(), wide.end(), L'/', L'\\');
        return {};
    }
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        // A buffer too small gives the size needed, the final NUL counted.
        const bool fits = length < full.size();
        full.resize(length);
        if (fits) break;
    }
    wide = extendedPath(full);
    return {};
}

std::error_code openWith(const std::string& path, DWORD access, DWORD disposition, File& file, DWORD flags) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    HANDLE handle = ::CreateFileW(wide.c_str(), access, shareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    file.adopt(windows::fromHandle(handle));
    return {};
}

std::error_code writeAllTo(HANDLE handle, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        DWORD n = 0;
        if (!::WriteFile(handle, data + written, chunk(size - written), &n, nullptr)) return lastError();
        written += n;
    }
    return {};
}

}  // namespace windows

// LCMapStringEx upper-cases by the file system's rules unless asked for a
// language's (LCMAP_LINGUISTIC_CASING), so the key does not change with the
// user's language.
std::string entryKey(std::string_view name) {
    const std::wstring wide = utf8ToUtf16(name);
    if (wide.empty()) return std::string(name);
    const int size = static_cast<int>(wide.size());
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, nullptr, 0,
                                       nullptr, nullptr, 0);
    if (length <= 0) return std::string(name);
    std::wstring upper(static_cast<std::size_t>(length), L'\0');
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), length, nullptr,
                    nullptr, 0);
    return utf16ToUtf8(upper);
}

using windows::handleOf;
using windows::lastError;
using windows::openWith;
using windows::widenPath;

std::error_code File::closeNative(std::intptr_t handle) {
    if (!::CloseHandle(windows::toHandle(handle))) return lastError();
    return {};
}

// A folder opens only with FILE_FLAG_BACKUP_SEMANTICS: without it,
// CreateFileW refuses it with ERROR_ACCESS_DENIED. A folder refused so is
// opened that way, and its kind then tells it apart, as on POSIX. No path
// longer than the system's longest (32,767 UTF-16 units) names a folder:
// Wine answers for such a name about a shorter one.
std::error_code openForReading(const std::string& path, File& file) {
    const std::error_code ec = openWith(path, GENERIC_READ, OPEN_EXISTING, file);
    if (ec != windows::systemError(ERROR_ACCESS_DENIED)) return ec;
    std::wstring wide;
    if (widenPath(path, wide) || wide.size() > 32767) return ec;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ec;
    if (openWith(path, GENERIC_READ, OPEN_EXISTING, file, FILE_FLAG_BACKUP_SEMANTICS)) return ec;
    return {};
}

// CREATE_ALWAYS truncates an existing file in place rather than replacing it.
std::error_code createOrTruncate(const std::string& path, File& file) {
    return openWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, file);
}

// Windows has no permission bits: a new file takes its folder's access list.
std::error_code createExclusive(const std::string& path, File& file, std::uint32_t /*permissions*/) {
    return openWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, file);
}

// A source that another program holds without sharing (a scanner, a backup
// agent) is waited for a moment, as the snapshot's name is.
std::error_code openSource(const std::string& path, File& file) {
    return windows::retryWhileUnshared([&] { return openForReading(path, file); });
}

// Only a disk file or folder is asked for its sizes and times: a pipe, a
// console or a device has none to give, and is refused by its kind alone.
// What tells a change is what the handle reports: the size, the last write
// and the last change of data or attributes, in the file system's own
// resolution (100 ns on NTFS, 2 s for FAT's write time).
std::error_code stateOf(File& file, FileState& state) {
    HANDLE handle = handleOf(file);
    state = {};
    // FILE_TYPE_UNKNOWN is an error only when the last error says so.
    ::SetLastError(NO_ERROR);
    switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            state.kind = FileKind::fifo;
            return {};
        case FILE_TYPE_CHAR:
            state.kind = FileKind::device;
            return {};
        default:
            if (::GetLastError() != NO_ERROR) return lastError();
            state.kind = FileKind::other;
            return {};
    }
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return lastError();
    state.kind = standard.Directory ? FileKind::directory : FileKind::regular;
    state.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    state.modified = windows::nanosecondsSince1970(basic.LastWriteTime.QuadPart);
    state.changed = windows::nanosecondsSince1970(basic.ChangeTime.QuadPart);
    // born stays 0: any program that may write a file's attributes can set
    // each of its times, creation and change times included
    // (SetFileInformationByHandle), so no time proves a file unchanged here
    // and --changed compares the bytes.
    return {};
}

std::error_code setModifiedTime(File& file, std::int64_t time) {
    // FILETIME counts 100-nanosecond ticks from 1601.
    const auto ticks = static_cast<std::uint64_t>(time / 100 + 116'444'736'000'000'000LL);
    FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    if (!::SetFileTime(handleOf(file), nullptr, nullptr, &written)) return lastError();
    return {};
}

std::error_code stateOfPath(const std::string& path, FileState& state) {
    File entry;
    if (auto ec = openWith(path, 0, OPEN_EXISTING, entry, FILE_FLAG_BACKUP_SEMANTICS)) return ec;
    return stateOf(entry, state);
}

std::error_code rewind(File& file) {
    if (!::SetFilePointerEx(handleOf(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return lastError();
    return {};
}

std::error_code read(File& file, char* data, std::size_t size, std::size_t& count) {
    count = 0;
    DWORD n = 0;
    if (!::ReadFile(handleOf(file), data, windows::chunk(size), &n, nullptr)) return lastError();
    count = n;
    return {};
}

std::error_code writeAll(File& file, const char* data, std::size_t size, std::size_t& written) {
    return windows::writeAllTo(handleOf(file), data, size, written);
}

std::error_code syncFile(File& file) {
    if (!::FlushFileBuffers(handleOf(file))) return lastError();
    return {};
}

std::error_code writeBack(File& /*file*/) { return {}; }

// Nothing to do on Windows: PendingFile::publish flushes the renamed file,
// which takes its record, the new name included, to disk. Flushing a directory
// handle is not something every file system supports (FAT and network drives
// refuse it), and would turn good snapshots into reported failures there.
std::error_code syncDirectory(const std::string& /*path*/) { return {}; }

// Windows has no permission bits; the folder inherits its parent's access list.
std::error_code makeDirectory(const std::string& path) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    // As with syncDirectory, the file system's journal is what makes the new
    // entry durable here; there is no flush for a directory that works on
    // every volume.
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) return lastError();
    return {};
}

// Opened rather than asked for attributes, so that a link counts as what it
// points to.
bool isDirectory(const std::string& path) {
    File entry;
    if (openWith(path, 0, OPEN_EXISTING, entry, FILE_FLAG_BACKUP_SEMANTICS)) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handleOf(entry), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// Removes a read-only file through its own handle (the link itself, never
// what it leads to), as POSIX's unlink removes a file whatever its mode:
// the attribute is cleared, the file marked for removal, and the attribute
// set again should the removal be refused. denied is what DeleteFileW said,
// and stays the answer for a file that is not read-only.
std::error_code removeReadOnly(const std::wstring& wide, std::error_code denied) {
    HANDLE handle =
        ::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, windows::shareAll,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return denied;
    File file;
    file.adopt(windows::fromHandle(handle));
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0)
        return denied;
    const DWORD attributes = basic.FileAttributes;
    // Times of 0 are left as they are.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return lastError();
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        const auto refused = lastError();
        basic.FileAttributes = attributes;
        ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
        return refused;
    }
    return file.close();
}

}  // namespace

// A file that another program holds open without sharing its removal is
// waited for a moment, as scanners let go soon.
std::error_code removeFile(const std::string& path) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    return windows::retryWhileHeld([&] {
        if (::DeleteFileW(wide.c_str())) return std::error_code{};
        const auto ec = lastError();
        return ec == windows::systemError(ERROR_ACCESS_DENIED) ? removeReadOnly(wide, ec) : ec;
    });
}

std::error_code removeDirectory(const std::string& path) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    if (!::RemoveDirectoryW(wide.c_str())) return lastError();
    return {};
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char separator() { return '\\'; }

std::string withSystemSeparators(std::string_view name) {
    std::string native(name);
    std::replace(native.begin(), native.end(), '/', '\\');
    return native;
}

std::size_t rootLength(std::string_view path) { return windows::rootLength(path); }

std::string fileSystemName(std::string_view name) { return windows::fileSystemName(name); }

bool isDeviceName(std::string_view name) { return windows::isDeviceName(name); }

// NTFS, FAT and exFAT all allow 255 UTF-16 code units in a name.
bool nameFits(const std::string& /*folder*/, std::string_view name) {
    return utf8ToUtf16(name).size() <= 255;
}

}  // namespace fsnap::platform
