// SPDX-License-Identifier: MIT
// Where a link leads: the reparse tag of the entry itself, and
// GetFinalPathNameByHandleW for a link; and the state of a link itself.
#include "platform/file.hpp"
#include "platform/links.hpp"
#include "platform/utf.hpp"
#include "platform/windows_support.hpp"

namespace fsnap::platform {

using windows::handleOf;
using windows::lastError;
using windows::openWith;

namespace {

// Opens the entry at path itself, not what it leads to, and says whether it
// is a link: a reparse point that names another file (a symbolic link, a
// junction); others, such as files a sync client keeps in the cloud, are
// files themselves.
std::error_code openEntry(const std::string& path, File& entry, bool& isLink) {
    if (auto ec = openWith(path, 0, OPEN_EXISTING, entry,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT))
        return ec;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handleOf(entry), FileAttributeTagInfo, &tag, sizeof tag))
        return lastError();
    isLink =
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
    return {};
}

// The full path of what path leads to, its links followed.
std::error_code pathAtEnd(const std::string& path, std::string& target) {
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

}  // namespace

std::error_code stateOfEntry(const std::string& path, FileState& state) {
    File entry;
    bool isLink = false;
    if (auto ec = openEntry(path, entry, isLink)) return ec;
    if (auto ec = stateOf(entry, state)) return ec;
    if (isLink) state.kind = FileKind::other;
    return {};
}

std::error_code finalPath(const std::string& path, std::string& target) {
    File entry;
    bool isLink = false;
    if (auto ec = openEntry(path, entry, isLink)) return ec;
    if (!isLink) {
        target = path;
        return {};
    }
    return pathAtEnd(path, target);
}

std::error_code fullPath(const std::string& path, std::string& full) {
    if (auto ec = pathAtEnd(path, full)) return ec;
    // Without the extended prefix, so that a path joined to it later may
    // hold "/" and "..", which only the normal form resolves.
    if (full.starts_with(R"(\\?\UNC\)"))
        full = R"(\\)" + full.substr(8);
    else if (full.starts_with(R"(\\?\)"))
        full = full.substr(4);
    return {};
}

}  // namespace fsnap::platform
