// SPDX-License-Identifier: MIT
// What the Windows files of the platform layer share: errors from
// GetLastError, the one conversion of a path to UTF-16, opening and writing
// a handle, waiting for files that other programs hold, and the protection
// of a new file. For those files only; the rest of fsnap sees the
// platform's headers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "platform/file.hpp"

#include <windows.h>

namespace fsnap::platform::windows {

inline std::error_code lastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

inline std::error_code systemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

// File keeps a HANDLE as the integer of the same bits.
inline HANDLE toHandle(std::intptr_t native) { return std::bit_cast<HANDLE>(native); }
inline std::intptr_t fromHandle(HANDLE handle) { return std::bit_cast<std::intptr_t>(handle); }

inline HANDLE handleOf(const File& file) { return toHandle(file.native()); }

// The largest count one ReadFile, WriteFile or WriteConsoleW call is given.
inline constexpr std::size_t maxChunk = std::size_t{1} << 30;

inline DWORD chunk(std::size_t size) { return static_cast<DWORD>(std::min(size, maxChunk)); }

// 100-nanosecond ticks since 1601 to nanoseconds since 1970.
inline std::int64_t nanosecondsSince1970(std::int64_t ticks) { return (ticks - 116444736000000000LL) * 100; }

// Fixed share modes: fsnap never locks a file against other programs.
inline constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Every path fsnap hands to the system passes through here: the one place
// where a UTF-8 path becomes the UTF-16 of the wide (W) API. A NUL byte
// would end the wide string early and name another file, so such a path is
// refused. The path is made full by GetFullPathNameW, which applies
// Windows' own rules (separators, "." and "..", trailing blanks and dots,
// device names), and then given in its extended form, so that no classic
// length limit applies whatever the registry says. A path that cannot be
// made full goes to the system as it is, which then says what is wrong
// with it.
std::error_code widenPath(const std::string& path, std::wstring& wide);

// Opens or creates path (CreateFileW's access, disposition and flags), shared
// with every other program, into file.
std::error_code openWith(const std::string& path, DWORD access, DWORD disposition, File& file,
                         DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Writes all size bytes, repeating short writes; written says how many
// reached the file.
std::error_code writeAllTo(HANDLE handle, const char* data, std::size_t size, std::size_t& written);

// Runs attempt until it succeeds, fails for a reason other than another
// program's open handle, or about two seconds of growing waits have not
// seen the file let go: virus scanners, indexers and sync clients open a
// new file for a moment right after it is written.
std::error_code retryWhileHeld(const std::function<std::error_code()>& attempt);

// The same for a file that is only read: only a program that shares it
// with no reader (a sharing or lock violation) is waited for, since a
// reader's denial is a lack of rights, which no wait mends.
std::error_code retryWhileUnshared(const std::function<std::error_code()>& attempt);

// An access denial can mean an open handle or a plain lack of rights. When
// another program has the file at path open, the denial becomes the sharing
// violation it really is, so that the message names the cause.
std::error_code causeOfDenial(const std::wstring& path, std::error_code ec);

// How a new pending file is protected: the source's own access-control list
// when it was set on the source, and encryption when the source has it.
class Protection {
public:
    Protection() = default;
    Protection(const Protection&) = delete;
    Protection& operator=(const Protection&) = delete;

    // Reads what source asks for. A file system that keeps no access lists
    // (FAT, some network drives) leaves the folder's defaults.
    std::error_code readFrom(File& source);

    // The security attributes that CreateFileW takes, or none for the
    // folder's defaults.
    [[nodiscard]] SECURITY_ATTRIBUTES* attributes() {
        return attributes_.lpSecurityDescriptor != nullptr ? &attributes_ : nullptr;
    }

    // The new file's attributes: hidden, and encrypted like the source.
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

}  // namespace fsnap::platform::windows
