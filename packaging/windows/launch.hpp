// SPDX-License-Identifier: MIT
// What fsnap's two small Windows launchers share (fsnap-explorer.exe, which
// the Explorer entries start, and fsnapw.exe, which starts fsnap without a
// window): finding fsnap.exe beside them and starting a program with its
// arguments quoted as its command line is split again, so that no file
// name ever passes through cmd's parsing.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace fsnap::launch {

// The file name in the launcher's own folder: "C:\...\fsnap\fsnap.exe".
inline std::wstring besideThis(std::wstring_view name) {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    path.erase(path.find_last_of(L'\\') + 1);
    return path + std::wstring(name);
}

// arg as one word of a command line that CommandLineToArgvW (and the C
// runtime) read back as arg: quoted, each run of backslashes before a quote
// or before the closing quote doubled.
inline std::wstring quoted(std::wstring_view arg) {
    std::wstring word = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        word.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        word += c;
    }
    word.append(backslashes * 2, L'\\');
    return word + L"\"";
}

// Starts commandLine with the launcher's standard handles (output in place
// of its standard output, when given) and creation flags; null when it
// cannot start.
inline HANDLE start(std::wstring commandLine, DWORD flags, HANDLE output = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output != nullptr ? output : ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits for a process that start started and gives its exit code; 1 when
// it did not start.
inline int finish(HANDLE process) {
    if (process == nullptr) return 1;
    ::WaitForSingleObject(process, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(process, &status);
    ::CloseHandle(process);
    return static_cast<int>(status);
}

}  // namespace fsnap::launch
