// SPDX-License-Identifier: MIT
#include "access_list_windows.hpp"

#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace fsnap::test {

// Turns Windows security data into text that tests can compare as plain strings: a file's DACL as
// SDDL, and the SID from the process token. Both functions copy the system's text into a
// std::string before freeing it, and report failure through the returned string.
std::string accessList(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    LPSTR text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                           DACL_SECURITY_INFORMATION, &text, nullptr);
    // A failed conversion leaves text null, which gives "?" instead of building a string from a
    // null pointer.
    std::string result = text != nullptr ? text : "?";
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return result;
}

std::string currentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // Holds the TOKEN_USER and the SID it points to, so it must outlive the conversion below.
    std::vector<char> buffer(256);
    DWORD size = 0;
    const bool ok =
        ::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
    ::CloseHandle(token);
    if (!ok) return {};
    LPSTR text = nullptr;
    if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::string sid = text;
    ::LocalFree(text);
    return sid;
}

}  // namespace fsnap::test
