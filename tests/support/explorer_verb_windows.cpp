// SPDX-License-Identifier: MIT
// Runs one of fsnap's Explorer entries on a file as Explorer does, for the
// installer's check (.ci/check-packages):
//
//   explorer_verb VERB FILE
//
// reads the command of HKEY_CURRENT_USER\Software\Classes\*\shell\VERB
// (Directory\shell\VERB when FILE is a folder, as Explorer offers those on
// folders), puts FILE's full path in place of its "%1", and starts that command line
// as it is (no shell, no quoting added) with the caller's standard handles,
// from C:\ rather than the file's folder, so that the entry finds the folder
// by itself. Its exit status is the command's; 2 when the entry is missing.
// Built by mingw-w64 as a Unicode program (-municode).
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: explorer_verb VERB FILE\n", stderr);
        return 2;
    }
    const DWORD attributes = ::GetFileAttributesW(argv[2]);
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring key =
        std::wstring(folder ? L"Software\\Classes\\Directory\\shell\\" : L"Software\\Classes\\*\\shell\\") +
        argv[1] + L"\\command";
    wchar_t value[4096];
    DWORD size = sizeof value;
    const LSTATUS found =
        ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size);
    if (found != ERROR_SUCCESS) {
        std::fprintf(stderr, "explorer_verb: no entry %ls, error %ld\n", key.c_str(),
                     static_cast<long>(found));
        return 2;
    }
    wchar_t full[4096];
    if (::GetFullPathNameW(argv[2], 4096, full, nullptr) == 0) return 2;
    std::wstring command = value;
    const std::size_t at = command.find(L"%1");
    if (at == std::wstring::npos) {
        std::fputs("explorer_verb: the command has no %1\n", stderr);
        return 2;
    }
    command.replace(at, 2, full);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, L"C:\\", &startup,
                          &process)) {
        std::fprintf(stderr, "explorer_verb: cannot start the command, error %lu\n", ::GetLastError());
        return 2;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
