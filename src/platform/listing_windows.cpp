// SPDX-License-Identifier: MIT
// Listing a folder: FindFirstFileExW, which reports each entry's state
// without opening it.
#include <memory>

#include "platform/file.hpp"
#include "platform/listing.hpp"
#include "platform/utf.hpp"
#include "platform/windows_support.hpp"

namespace fsnap::platform {

using windows::lastError;

// A reparse point that names another file (a link) is FileKind::other, as a
// link that is not followed is on POSIX. The find data has no change time;
// the last write time stands for it.
std::error_code listFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries) {
    entries.clear();
    std::wstring pattern;
    if (auto ec = windows::widenPath(folder + "/*", pattern)) return ec;
    WIN32_FIND_DATAW found{};
    HANDLE search =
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
        state.modified = windows::nanosecondsSince1970(
            static_cast<std::int64_t>((std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                                      found.ftLastWriteTime.dwLowDateTime));
        state.changed = state.modified;
        entries.push_back({name, state});
    } while (::FindNextFileW(search, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) return lastError();
    return {};
}

}  // namespace fsnap::platform
