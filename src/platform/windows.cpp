// SPDX-License-Identifier: MIT
// Windows implementation of the platform layer. fsnap keeps paths and text in
// UTF-8; widenPath() is the one place where a path becomes the UTF-16 that
// the wide (W) API takes, and only that API is called.
#include "platform/platform.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/hidden_names.hpp"
#include "platform/utf.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_paths.hpp"

#include <windows.h>
// After <windows.h>, which it needs.
#include <aclapi.h>

namespace fsnap::platform {
namespace {

std::error_code lastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

std::error_code systemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

HANDLE handleOf(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }

// The largest count one ReadFile, WriteFile or WriteConsoleW call is given.
constexpr std::size_t maxChunk = 1u << 30;

DWORD chunk(std::size_t size) { return static_cast<DWORD>(std::min(size, maxChunk)); }

// Every path fsnap hands to the system passes through here. A NUL byte would
// end the wide string early and name another file, so such a path is refused.
// The path is made full by GetFullPathNameW, which applies Windows' own
// rules (separators, "." and "..", trailing blanks and dots, device names),
// and then given in its extended form, so that no classic length limit
// applies whatever the registry says. A path that cannot be made full goes
// to the system as it is, which then says what is wrong with it.
std::error_code widenPath(const std::string& path, std::wstring& wide) {
    if (path.find('\0') != std::string::npos) return systemError(ERROR_INVALID_NAME);
    wide = utf8ToUtf16(path);
    if (windows::isExtendedPath(wide)) return {};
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
    wide = windows::extendedPath(full);
    return {};
}

// Whether a failure may come from another program's open handle: virus
// scanners, indexers and sync clients open a new file for a moment right
// after it is written.
bool heldElsewhere(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return false;
    const auto code = static_cast<DWORD>(ec.value());
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Runs attempt until it succeeds, fails for another reason, or about two
// seconds of growing waits have not seen the file let go.
template <typename Attempt>
std::error_code retryWhileHeld(Attempt attempt) {
    static constexpr unsigned waits[] = {10, 20, 40, 80, 160, 320, 640, 730};
    std::error_code ec = attempt();
    for (const unsigned wait : waits) {
        if (!ec || !heldElsewhere(ec)) return ec;
        ::Sleep(wait);
        ec = attempt();
    }
    return ec;
}

// An access denial can mean an open handle or a plain lack of rights. When
// another program has the file at path open, the denial becomes the sharing
// violation it really is, so that the message names the cause.
std::error_code causeOfDenial(const std::wstring& path, std::error_code ec) {
    if (ec != std::error_code(ERROR_ACCESS_DENIED, std::system_category())) return ec;
    const HANDLE probe =
        ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return ec;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? systemError(ERROR_SHARING_VIOLATION) : ec;
}

// Marks an open file (opened with DELETE access) to be removed when its last
// handle is closed, or takes the mark away again; false where the file
// system cannot do that.
bool setDeleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Fixed share modes: fsnap never locks a file against other programs.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::error_code openWith(const std::string& path, DWORD access, DWORD disposition, File& file,
                         DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    const HANDLE handle = ::CreateFileW(wide.c_str(), access, shareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    file.adopt(reinterpret_cast<std::intptr_t>(handle));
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

// A console shows the UTF-8 text through its wide-character output; a file
// or pipe gets the bytes unchanged, with no CR added.
std::error_code writeText(DWORD which, std::string_view text) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return systemError(ERROR_INVALID_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode)) {
        std::size_t written = 0;
        return writeAllTo(handle, text.data(), text.size(), written);
    }
    const std::wstring wide = utf8ToUtf16(text);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD n = 0;
        if (!::WriteConsoleW(handle, wide.data() + done, chunk(wide.size() - done), &n, nullptr))
            return lastError();
        done += n;
    }
    return {};
}

}  // namespace

std::error_code File::closeNative(std::intptr_t handle) {
    if (!::CloseHandle(reinterpret_cast<HANDLE>(handle))) return lastError();
    return {};
}

// A directory cannot be opened this way (that needs FILE_FLAG_BACKUP_SEMANTICS):
// CreateFileW refuses it with ERROR_ACCESS_DENIED.
std::error_code openForReading(const std::string& path, File& file) {
    return openWith(path, GENERIC_READ, OPEN_EXISTING, file);
}

// CREATE_ALWAYS truncates an existing file in place rather than replacing it.
std::error_code createOrTruncate(const std::string& path, File& file) {
    return openWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, file);
}

// Windows has no permission bits: a new file takes its folder's access list.
std::error_code createExclusive(const std::string& path, File& file, std::uint32_t /*permissions*/) {
    return openWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, file);
}

std::error_code openSource(const std::string& path, File& file) { return openForReading(path, file); }

namespace {

// 100-nanosecond ticks since 1601 to nanoseconds since 1970.
std::int64_t nanosecondsSince1970(std::int64_t ticks) { return (ticks - 116444736000000000LL) * 100; }

}  // namespace

// Only a disk file or folder is asked for its sizes and times: a pipe, a
// console or a device has none to give, and is refused by its kind alone.
// What tells a change is what the handle reports: the size, the last write
// and the last change of data or attributes, in the file system's own
// resolution (100 ns on NTFS, 2 s for FAT's write time).
std::error_code stateOf(File& file, FileState& state) {
    const HANDLE handle = handleOf(file);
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
    state.modified = nanosecondsSince1970(basic.LastWriteTime.QuadPart);
    state.changed = nanosecondsSince1970(basic.ChangeTime.QuadPart);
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
    if (!::ReadFile(handleOf(file), data, chunk(size), &n, nullptr)) return lastError();
    count = n;
    return {};
}

std::error_code writeAll(File& file, const char* data, std::size_t size, std::size_t& written) {
    return writeAllTo(handleOf(file), data, size, written);
}

std::error_code syncFile(File& file) {
    if (!::FlushFileBuffers(handleOf(file))) return lastError();
    return {};
}

// Nothing to do on Windows: PendingFile::publish asks for MOVEFILE_WRITE_THROUGH,
// so the new entry is on disk when the rename returns. Flushing a directory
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

// A file that another program holds open without sharing its removal is
// waited for a moment, as scanners let go soon.
std::error_code removeFile(const std::string& path) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    return retryWhileHeld([&] { return ::DeleteFileW(wide.c_str()) ? std::error_code{} : lastError(); });
}

// The entries as FindFirstFileExW reports them, without opening each: a
// reparse point that names another file (a link) is FileKind::other, as a
// link that is not followed is on POSIX. The find data has no change time;
// the last write time stands for it.
std::error_code listFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries) {
    entries.clear();
    std::wstring pattern;
    if (auto ec = widenPath(folder + "/*", pattern)) return ec;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return lastError();
    const std::unique_ptr<void, decltype(&::FindClose)> closer(search, &::FindClose);
    do {
        const std::string name = utf16ToUtf8(found.cFileName);
        if (name == "." || name == ".." || !wanted(name)) continue;
        FileState state;
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          IsReparseTagNameSurrogate(found.dwReserved0);
        state.kind = link                                                  ? FileKind::other
                     : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory
                                                                           : FileKind::regular;
        state.size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        state.modified = nanosecondsSince1970(
            static_cast<std::int64_t>((std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                                      found.ftLastWriteTime.dwLowDateTime));
        state.changed = state.modified;
        entries.push_back({name, state});
    } while (::FindNextFileW(search, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) return lastError();
    return {};
}

// A link is a reparse point that names another file (a symbolic link, a
// junction); others, such as files a sync client keeps in the cloud, are
// files themselves.
std::error_code finalPath(const std::string& path, std::string& target) {
    File entry;
    if (auto ec = openWith(path, 0, OPEN_EXISTING, entry,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT))
        return ec;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handleOf(entry), FileAttributeTagInfo, &tag, sizeof tag))
        return lastError();
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        !IsReparseTagNameSurrogate(tag.ReparseTag)) {
        target = path;
        return {};
    }
    File linked;
    if (auto ec = openWith(path, 0, OPEN_EXISTING, linked, FILE_FLAG_BACKUP_SEMANTICS)) return ec;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            handleOf(linked), final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return lastError();
        // A buffer too small gives the size needed, the final NUL counted.
        const bool fits = length < final.size();
        final.resize(length);
        if (fits) break;
    }
    target = utf16ToUtf8(final);
    return {};
}

std::error_code removeDirectory(const std::string& path) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    if (!::RemoveDirectoryW(wide.c_str())) return lastError();
    return {};
}

namespace {

// Every unpublished pending file of the process, for the console handler
// that removes them when the run is interrupted. The lock is held only for
// a few calls at a time, never while fsnap waits for another program.
struct Pending {
    const PendingFile* owner;
    HANDLE handle;
    std::string path;
    bool marked;  // removed by the system when its handle closes
};
std::mutex pendingLock;
std::vector<Pending> pendingFiles;
bool interrupted = false;  // the console handler has run; nothing more is published
std::string newFolder;     // the folder made for the snapshot under way, if any

std::vector<Pending>::iterator findPending(const PendingFile* owner) {
    return std::find_if(pendingFiles.begin(), pendingFiles.end(),
                        [&](const Pending& p) { return p.owner == owner; });
}

// Removes an unpublished file while its handle is still open: marked, it
// goes when the handle closes; otherwise it is removed by name, which its
// share mode allows.
void removeNow(const Pending& pending) {
    if (pending.marked || setDeleteOnClose(pending.handle, true)) return;
    std::wstring wide;
    if (!widenPath(pending.path, wide)) ::DeleteFileW(wide.c_str());
}

// Ctrl+C, Ctrl+Break, a closed console window, a logoff or a shutdown: the
// pending files go, and the system's own handling, which runs next, ends
// the process as it would have without fsnap's handler.
BOOL WINAPI onConsoleEvent(DWORD /*event*/) {
    const std::lock_guard lock(pendingLock);
    interrupted = true;
    for (const Pending& pending : pendingFiles) removeNow(pending);
    // Goes only if it is empty by now: a pending file marked for deletion
    // still stands in it until the process ends, and then the folder stays.
    std::wstring wide;
    if (!newFolder.empty() && !widenPath(newFolder, wide)) ::RemoveDirectoryW(wide.c_str());
    return FALSE;
}

}  // namespace

void removeFolderOnInterrupt(const std::string& path) {
    const std::lock_guard lock(pendingLock);
    newFolder = path;
}

void keepFolderOnInterrupt() {
    const std::lock_guard lock(pendingLock);
    newFolder.clear();
}

namespace {

// How a new pending file is protected: the source's own access-control list
// when it was set on the source, and encryption when the source has it.
class Protection {
public:
    Protection() = default;
    Protection(const Protection&) = delete;
    Protection& operator=(const Protection&) = delete;

    // Reads what source asks for. A file system that keeps no access lists
    // (FAT, some network drives) leaves the folder's defaults.
    std::error_code readFrom(File& source) {
        const HANDLE handle = handleOf(source);
        FILE_BASIC_INFO basic{};
        if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return lastError();
        encrypted_ = (basic.FileAttributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
        PACL list = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD result = ::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, &list, nullptr, &descriptor);
        if (result == ERROR_NOT_SUPPORTED || result == ERROR_INVALID_FUNCTION) return {};
        if (result != ERROR_SUCCESS) return systemError(result);
        sourceDescriptor_.reset(descriptor);
        windows::AccessListFacts facts;
        facts.present = list != nullptr;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (::GetSecurityDescriptorControl(descriptor, &control, &revision))
            facts.isProtected = (control & SE_DACL_PROTECTED) != 0;
        for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
            void* entry = nullptr;
            if (::GetAce(list, i, &entry))
                facts.entryFlags.push_back(static_cast<ACE_HEADER*>(entry)->AceFlags);
        }
        if (!windows::copyKeepsAccessList(facts)) return {};
        if (!::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) ||
            (facts.isProtected &&
             !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)))
            return lastError();
        attributes_.lpSecurityDescriptor = &descriptor_;
        return {};
    }

    [[nodiscard]] SECURITY_ATTRIBUTES* attributes() {
        return attributes_.lpSecurityDescriptor != nullptr ? &attributes_ : nullptr;
    }
    [[nodiscard]] DWORD fileAttributes() const {
        return FILE_ATTRIBUTE_HIDDEN | (encrypted_ ? FILE_ATTRIBUTE_ENCRYPTED : 0);
    }

private:
    struct LocalFreeing {
        void operator()(void* memory) const { ::LocalFree(memory); }
    };
    std::unique_ptr<void, LocalFreeing> sourceDescriptor_;  // owns the list used below
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    bool encrypted_ = false;
};

// Creates a new, hidden file in folder under a hidden name no other entry
// has, opened with the right to rename and remove it through its handle.
// While fsnap holds that right, any other program that opens the file must
// share its removal, so none can keep it from being named or removed. The
// file is marked for removal and known to the console handler from the
// moment it exists.
std::error_code createPendingFile(const std::string& folder, Protection& protection, const PendingFile* owner,
                                  File& file, std::string& path) {
    return tryHiddenNames(
        folder,
        [&](const std::string& name) {
            std::wstring wide;
            if (auto ec = widenPath(name, wide)) return ec;
            HANDLE handle = INVALID_HANDLE_VALUE;
            const auto ec = retryWhileHeld([&] {
                const std::lock_guard lock(pendingLock);
                if (interrupted) return systemError(ERROR_OPERATION_ABORTED);
                handle =
                    ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, shareAll,
                                  protection.attributes(), CREATE_NEW, protection.fileAttributes(), nullptr);
                if (handle == INVALID_HANDLE_VALUE) return lastError();
                pendingFiles.push_back({owner, handle, name, setDeleteOnClose(handle, true)});
                return std::error_code{};
            });
            if (!ec) file.adopt(reinterpret_cast<std::intptr_t>(handle));
            return ec;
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
    Protection protection;
    if (source.isOpen()) {
        if (auto ec = protection.readFrom(source)) return ec;
    }
    if (auto ec = createPendingFile(folder, protection, this, file_, path_)) return ec;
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
    if (auto ec = widenPath(path, target)) return ec;
    const std::vector<std::byte> request = renameRequest(target, replace);
    const HANDLE handle = handleOf(file_);
    if (auto ec = setHidden(handle, false)) return ec;
    auto ec = retryWhileHeld([&] {
        const std::lock_guard lock(pendingLock);
        if (interrupted) return systemError(ERROR_OPERATION_ABORTED);
        const auto pending = findPending(this);
        if (pending == pendingFiles.end()) return systemError(ERROR_INVALID_HANDLE);
        if (pending->marked && !setDeleteOnClose(handle, false)) return lastError();
        if (!::SetFileInformationByHandle(handle, FileRenameInfo, const_cast<std::byte*>(request.data()),
                                          static_cast<DWORD>(request.size()))) {
            const auto failed = lastError();
            if (pending->marked) setDeleteOnClose(handle, true);
            return failed;
        }
        pendingFiles.erase(pending);
        return std::error_code{};
    });
    if (ec) {
        setHidden(handle, true);
        return causeOfDenial(target, ec);
    }
    path_.clear();
    open_ = false;
    // The file's own record, its new name included, goes to disk with it.
    const auto flushed = ::FlushFileBuffers(handle) ? std::error_code{} : lastError();
    const auto closed = file_.close();
    return flushed ? flushed : closed;
}

namespace {

// Whether ReplaceFileW can replace the file at path: whether it can be
// opened for its removal (a program that holds it without sharing that
// gives ERROR_SHARING_VIOLATION), and is not read-only, which ReplaceFileW
// refuses with ERROR_ACCESS_DENIED.
std::error_code replaceable(const std::wstring& path) {
    const HANDLE probe = ::CreateFileW(path.c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return lastError();
    FILE_BASIC_INFO basic{};
    const bool read = ::GetFileInformationByHandleEx(probe, FileBasicInfo, &basic, sizeof basic) != 0;
    const auto ec = read ? std::error_code{} : lastError();
    ::CloseHandle(probe);
    if (ec) return ec;
    if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return systemError(ERROR_ACCESS_DENIED);
    return {};
}

}  // namespace

// ReplaceFileW gives the new file the replaced one's attributes and access
// list. It opens the new file by name and shares it with no one, so the
// handle must be closed first, and from then on the file can be removed
// only by name, which its access list (the replaced file's) may forbid.
// What would make ReplaceFileW fail is therefore looked at while the file
// is still open and marked for removal: a program that holds the replaced
// file is waited for there, and a read-only file is refused.
std::error_code PendingFile::publishOver(const std::string& path) {
    if (!open_) return systemError(ERROR_INVALID_HANDLE);
    std::wstring target;
    std::wstring replacement;
    if (auto ec = widenPath(path, target)) return ec;
    if (auto ec = widenPath(path_, replacement)) return ec;
    if (auto ec = retryWhileHeld([&] { return replaceable(target); })) return causeOfDenial(target, ec);
    const HANDLE handle = handleOf(file_);
    if (auto ec = setHidden(handle, false)) return ec;
    {
        // Until it is in place, an interrupt removes it by name.
        const std::lock_guard lock(pendingLock);
        const auto pending = findPending(this);
        if (pending == pendingFiles.end()) return systemError(ERROR_INVALID_HANDLE);
        if (pending->marked && !setDeleteOnClose(handle, false)) return lastError();
        pending->marked = false;
        pending->handle = INVALID_HANDLE_VALUE;
    }
    if (auto ec = file_.close()) return ec;
    auto ec = retryWhileHeld([&] {
        const std::lock_guard lock(pendingLock);
        if (interrupted) return systemError(ERROR_OPERATION_ABORTED);
        const auto pending = findPending(this);
        if (pending == pendingFiles.end()) return systemError(ERROR_INVALID_HANDLE);
        if (!::ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr,
                            nullptr)) {
            const auto failed = lastError();
            // The replaced file is gone and the new one kept its name: it
            // is moved into the empty place.
            if (failed.value() != ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                !::MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
                return failed;
        }
        pendingFiles.erase(pending);
        return std::error_code{};
    });
    if (ec) return causeOfDenial(target, ec);
    path_.clear();
    open_ = false;
    return {};
}

std::error_code PendingFile::discard() {
    if (!open_) return {};
    open_ = false;
    const HANDLE handle = handleOf(file_);
    bool marked = false;
    {
        const std::lock_guard lock(pendingLock);
        const auto pending = findPending(this);
        if (pending != pendingFiles.end()) {
            marked = pending->marked;
            pendingFiles.erase(pending);
        }
    }
    marked = marked || setDeleteOnClose(handle, true);
    file_.close();
    const std::string path = std::exchange(path_, {});
    if (marked || path.empty()) return {};
    return removeFile(path);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t rootLength(std::string_view path) { return windows::rootLength(path); }

std::string fileSystemName(std::string_view name) { return windows::fileSystemName(name); }

bool isDeviceName(std::string_view name) { return windows::isDeviceName(name); }

// NTFS, FAT and exFAT all allow 255 UTF-16 code units in a name.
bool nameFits(const std::string& /*folder*/, std::string_view name) {
    return utf8ToUtf16(name).size() <= 255;
}

// Windows offers no copy between two open handles; the byte loop serves.
FastCopy copyInSystem(File& /*src*/, File& /*dst*/, std::error_code& /*error*/) {
    return FastCopy::unsupported;
}

std::uint64_t processId() { return ::GetCurrentProcessId(); }

LocalTime localTimeNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::int64_t nowNanoseconds() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return nanosecondsSince1970(
        static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime));
}

void sleepMilliseconds(unsigned milliseconds) { ::Sleep(milliseconds); }

void prepareProcess() {
    // A missing disk or a drive that is not ready must come back as a failed
    // call, not stop the run with a dialog box waiting for a click.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

// FormatMessageW rather than the C++ library's text: the library asks for
// the text in the ANSI code page and only drops an English ".\r\n", so a
// Japanese text keeps its "\u3002\r\n" and every line gains a CR and an
// empty line.
std::string errorText(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return ec.message();
    const auto code = static_cast<DWORD>(ec.value());
    // The system's words for these name no culprit (Wine's: "Sharing
    // violation"); fsnap sees them when another program has the file open.
    if (code == ERROR_SHARING_VIOLATION) return "the file is open in another program";
    if (code == ERROR_LOCK_VIOLATION) return "another program has locked a part of the file";
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0) return "system error " + std::to_string(code);
    std::string text = utf16ToUtf8(std::wstring_view(buffer, length));
    ::LocalFree(buffer);
    return windows::trimmedMessage(std::move(text));
}

// argc and argv come from the C runtime in the ANSI code page; the wide
// command line holds every name as the user typed it.
std::vector<std::string> arguments(int /*argc*/, char** /*argv*/) {
    std::vector<std::string> result;
    for (const auto& arg : windows::splitCommandLine(::GetCommandLineW())) result.push_back(utf16ToUtf8(arg));
    return result;
}

std::error_code writeOut(std::string_view text) { return writeText(STD_OUTPUT_HANDLE, text); }

std::error_code writeErr(std::string_view text) { return writeText(STD_ERROR_HANDLE, text); }

}  // namespace fsnap::platform
