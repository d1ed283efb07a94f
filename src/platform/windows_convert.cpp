// SPDX-License-Identifier: MIT
#include "platform/windows_convert.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "platform/windows_paths.hpp"

#include <windows.h>

namespace fsnap::platform::windows {

std::error_code widenPath(const std::string& path, std::wstring& wide) {
    if (path.find('\0') != std::string::npos) return {ERROR_INVALID_NAME, std::system_category()};
    wide = utf8ToWide(path);
    if (isExtendedPath(wide)) return {};
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        // A buffer too small gives the size needed, the final NUL counted.
        const bool fits = length < full.size();
        // Either trims to the text or grows to the size asked for: a full path of 300 characters
        // gives 301 first, then 300, which is less than the size and ends the loop.
        full.resize(length);
        if (fits) break;
    }
    wide = extendedPath(full);
    return {};
}

std::string wideToUtf8(std::wstring_view wide) {
    // WideCharToMultiByte treats an input length of zero as an error, so empty text is answered
    // here.
    if (wide.empty()) return {};
    const int wideSize = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
    // With no output buffer the call only measures; the length is passed explicitly, so no final
    // NUL is counted.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace fsnap::platform::windows
