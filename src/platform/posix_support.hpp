// SPDX-License-Identifier: MIT
// What the POSIX files of the platform layer share: errors from errno, the
// retry of a call that a signal interrupted, and opening and writing a
// descriptor. For those files only; the rest of fsnap sees the
// platform's headers.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <system_error>

#include "platform/file.hpp"

namespace fsnap::platform::posix {

inline std::error_code lastError() { return {errno, std::generic_category()}; }

// A path with a NUL byte would be cut short by the C API and name a
// different file; such a path is refused instead.
inline bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

inline std::error_code invalidPath() { return std::make_error_code(std::errc::invalid_argument); }

// Repeats call while it fails with EINTR.
template <typename Call>
auto retryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

inline int fdOf(const File& file) { return static_cast<int>(file.native()); }

inline std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Opens path with flags (O_CLOEXEC added) into file.
std::error_code openWith(const std::string& path, int flags, File& file, mode_t mode = 0666);

// Writes all size bytes to fd, repeating short writes; written says how many
// reached it.
std::error_code writeAllTo(int fd, const char* data, std::size_t size, std::size_t& written);

// The state of the file at path relative to fd (nullptr: fd itself), with
// the birth time where the system keeps one; links followed unless flags
// hold AT_SYMLINK_NOFOLLOW.
std::error_code stateAt(int fd, const char* path, FileState& state, int flags);

// The state that stat, fstat or fstatat gave.
FileState stateFrom(const struct stat& info);

}  // namespace fsnap::platform::posix
