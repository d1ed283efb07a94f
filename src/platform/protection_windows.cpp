// SPDX-License-Identifier: MIT
// The protection a new pending file takes from its source on Windows (see
// Protection in windows_support.hpp): the source's access-control list when
// one was set on it, and its encryption.
#include "platform/file.hpp"
#include "platform/windows_paths.hpp"
#include "platform/windows_support.hpp"

// After <windows.h>, which it needs.
#include <aclapi.h>

namespace fsnap::platform::windows {

std::error_code Protection::readFrom(File& source) {
    HANDLE handle = handleOf(source);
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
    AccessListFacts facts;
    facts.present = list != nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision))
        facts.isProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (::GetAce(list, i, &entry)) facts.entryFlags.push_back(static_cast<ACE_HEADER*>(entry)->AceFlags);
    }
    if (!copyKeepsAccessList(facts)) return {};
    if (!::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) ||
        (facts.isProtected &&
         !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)))
        return lastError();
    attributes_.lpSecurityDescriptor = &descriptor_;
    return {};
}

}  // namespace fsnap::platform::windows
