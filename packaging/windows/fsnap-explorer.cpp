// SPDX-License-Identifier: MIT
// fsnap-explorer.exe: what fsnap's Explorer entries run (the installer
// registers them under HKCU\Software\Classes), with the path Explorer gives:
//
//   fsnap-explorer snapshot FILE   "Take a snapshot": the window closes by
//                                  itself on success and waits for a key
//                                  after a failure
//   fsnap-explorer history FILE    "Snapshot history": fsnap --list (or a line
//                                  saying there is none yet), the commands to
//                                  compare and restore, then a command prompt
//                                  in the file's folder to type them in
//   fsnap-explorer folder FOLDER   "Take snapshots of this folder": fsnap
//                                  --recursive on it, from the folder that
//                                  holds it; closes as "snapshot"
//
// The file's name reaches fsnap.exe (the one beside this program) as one
// argument: no cmd.exe reads it, so "%OS%", "&" and "^" in a name stay as
// they are. Built by mingw-w64 as a Unicode console program (-municode).
#include <initializer_list>
#include <string>
#include <string_view>

#include "launch.hpp"

namespace {

using fsnap::launch::besideThis;
using fsnap::launch::finish;
using fsnap::launch::quoted;
using fsnap::launch::start;

// Writes text to standard output: through the console's wide characters,
// or as UTF-8 to a file or pipe.
void say(std::wstring_view text) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(out, &mode)) {
        ::WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                          nullptr);
    ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring fromUtf8(std::string_view bytes) {
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

// cmd's own "Press any key to continue . . .", which reads no file name.
void waitForKey() { finish(start(L"cmd.exe /d /c pause", 0)); }

int failed() {
    say(L"\r\n");
    waitForKey();
    return 1;
}

// Runs fsnap.exe with the arguments (each quoted as one word) and gives its
// exit status; what it writes to standard output goes to captured when
// given, else to the console.
int runFsnap(std::initializer_list<std::wstring_view> arguments, std::string* captured = nullptr) {
    std::wstring commandLine = quoted(besideThis(L"fsnap.exe"));
    for (const auto argument : arguments) commandLine += L" " + quoted(argument);
    if (captured == nullptr) return finish(start(commandLine, 0));
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!::CreatePipe(&reader, &writer, &inherited, 0)) return 1;
    ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    const HANDLE process = start(commandLine, 0, writer);
    ::CloseHandle(writer);
    char buffer[4096];
    DWORD count = 0;
    while (::ReadFile(reader, buffer, sizeof buffer, &count, nullptr) && count > 0)
        captured->append(buffer, count);
    ::CloseHandle(reader);
    return finish(process);
}

// The list, the commands to type, and a command prompt in the file's folder
// (fsnap's folder first in its PATH) that stays until "exit".
int history(const std::wstring& folder, const std::wstring& name) {
    say(L"Snapshots of " + name + L" in " + folder + L"\r\n\r\n");
    std::string list;
    const int status = runFsnap({L"--list", L"--", name}, &list);
    say(fromUtf8(list));
    if (status != 0) return failed();
    if (list.empty()) {
        say(L"No snapshots of " + name + L" yet. To take the first one (or use \"Take a snapshot\"):\r\n");
        say(L"  fsnap \"" + name + L"\"\r\n");
    } else {
        say(L"\r\nTo compare the file with its newest snapshot:\r\n");
        say(L"  fsnap --diff \"" + name + L"\"\r\n");
        say(L"To put a snapshot back (keeping what the file holds now in a new one):\r\n");
        say(L"  fsnap --restore \"_" + name + L"\\STAMP_" + name + L"\"\r\n");
    }
    say(L"\r\nType a command here; \"exit\" closes the window.\r\n");
    std::wstring path(32768, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    const std::wstring programs = besideThis(L"");
    ::SetEnvironmentVariableW(L"PATH", (programs + L";" + path).c_str());
    finish(start(L"cmd.exe /d /k", 0));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring_view verb = argc == 3 ? argv[1] : L"";
    if (verb != L"snapshot" && verb != L"history" && verb != L"folder") {
        say(L"usage: fsnap-explorer snapshot|history|folder PATH\r\n");
        return failed();
    }
    // The folder becomes the current one, and the name alone is given, as
    // the user would type it there.
    std::wstring full(32768, L'\0');
    full.resize(::GetFullPathNameW(argv[2], static_cast<DWORD>(full.size()), full.data(), nullptr));
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    const std::size_t slash = full.find_last_of(L'\\');
    if (full.empty() || slash == std::wstring::npos || slash + 1 == full.size()) {
        say(L"fsnap-explorer: cannot take the name of \"" + std::wstring(argv[2]) + L"\" apart\r\n");
        return failed();
    }
    const std::wstring folder = full.substr(0, slash + 1);
    const std::wstring name = full.substr(slash + 1);
    if (!::SetCurrentDirectoryW(folder.c_str())) {
        say(L"fsnap-explorer: cannot go to the folder \"" + folder + L"\"\r\n");
        return failed();
    }
    if (verb == L"history") return history(folder, name);
    const int status = verb == L"folder" ? runFsnap({L"--recursive", L"--", name}) : runFsnap({L"--", name});
    return status == 0 ? 0 : failed();
}
