// SPDX-License-Identifier: MIT
#include "access_list_windows.hpp"

#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

namespace fsnap::test {

std::string accessList(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    LPSTR text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                           DACL_SECURITY_INFORMATION, &text, nullptr);
    std::string result = text != nullptr ? text : "?";
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return result;
}

}  // namespace fsnap::test
