// SPDX-License-Identifier: MIT
// The pure part of the Windows platform layer (see windows_paths.hpp).
#include "platform/windows_paths.hpp"

#include <algorithm>
#include <array>

namespace fsnap::platform::windows {
namespace {

constexpr std::wstring_view extendedPrefix = L"\\\\?\\";
constexpr std::wstring_view uncPrefix = L"\\\\?\\UNC\\";

bool letter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Whether a full path is in the normal form that GetFullPathNameW gives:
// backslashes only, and no "." or ".." part left. Only such a path may be
// extended, since the system takes an extended path literally.
bool normalised(std::wstring_view path) {
    if (path.find(L'/') != std::wstring_view::npos) return false;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) end = path.size();
        const std::wstring_view part = path.substr(start, end - start);
        if (part == L"." || part == L"..") return false;
        start = end + 1;
    }
    return true;
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool endsWith(const std::string& text, std::string_view end) { return text.ends_with(end); }

}  // namespace

bool isExtendedPath(std::wstring_view path) { return path.starts_with(extendedPrefix); }

std::wstring extendedPath(std::wstring_view fullPath) {
    std::wstring path(fullPath);
    if (!normalised(path)) return path;
    if (path.size() >= 3 && letter(path[0]) && path[1] == L':' && path[2] == L'\\')
        return std::wstring(extendedPrefix) + path;
    // "\\?\" and "\\.\" begin device paths, which stay as they are.
    if (path.starts_with(L"\\\\") && path.size() > 2 && path[2] != L'?' && path[2] != L'.')
        return std::wstring(uncPrefix) + path.substr(2);
    return path;
}

std::wstring nativePath(std::wstring_view extended) {
    if (!isExtendedPath(extended)) return std::wstring(extended);
    return L"\\??\\" + std::wstring(extended.substr(extendedPrefix.size()));
}

std::size_t rootLength(std::string_view path) {
    const auto separator = [&](std::size_t i) {
        return i < path.size() && (path[i] == '/' || path[i] == '\\');
    };
    // Past the part that starts at i and the separator that ends it.
    const auto pastPart = [&](std::size_t i) {
        while (i < path.size() && !separator(i)) ++i;
        return std::min(i + 1, path.size());
    };
    if (separator(0) && separator(1)) {
        if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && separator(3)) {
            if (upperAscii(path.substr(4, 3)) == "UNC" && separator(7)) return pastPart(pastPart(8));
            return pastPart(4);
        }
        return pastPart(pastPart(2));
    }
    if (path.size() >= 2 && path[1] == ':' && letter(static_cast<wchar_t>(path[0])))
        return separator(2) ? 3 : 2;
    return separator(0) ? 1 : 0;
}

std::string fileSystemName(std::string_view name) {
    const std::size_t end = name.find_last_not_of(" .");
    return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

bool isDeviceName(std::string_view name) {
    while (!name.empty() && name.back() == ':') name.remove_suffix(1);
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::string upper = upperAscii(base);
    static constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
    if (std::find(fixed.begin(), fixed.end(), upper) != fixed.end()) return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    const std::string_view digit = std::string_view(upper).substr(3);
    if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
    // The superscripts one, two and three, in UTF-8.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::string trimmedMessage(std::string text) {
    // Blanks, line ends and full stops in ASCII; then the ideographic full
    // stop, the full-width full stop and the ideographic space.
    static constexpr std::array<std::string_view, 3> wideEnds = {"\xE3\x80\x82", "\xEF\xBC\x8E",
                                                                 "\xE3\x80\x80"};
    for (;;) {
        if (!text.empty() && std::string_view(" \t\r\n.").find(text.back()) != std::string_view::npos) {
            text.pop_back();
            continue;
        }
        const auto* const end = std::find_if(wideEnds.begin(), wideEnds.end(),
                                             [&](std::string_view e) { return endsWith(text, e); });
        if (end == wideEnds.end()) return text;
        text.resize(text.size() - end->size());
    }
}

bool copyKeepsAccessList(const AccessListFacts& source) {
    if (!source.present) return false;
    if (source.isProtected) return true;
    return std::any_of(source.entryFlags.begin(), source.entryFlags.end(),
                       [](std::uint8_t flags) { return (flags & inheritedEntry) == 0; });
}

}  // namespace fsnap::platform::windows
