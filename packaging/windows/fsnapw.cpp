// SPDX-License-Identifier: MIT
// fsnapw.exe: fsnap without a window, for Task Scheduler and for the start
// at logon (HKCU\Software\Microsoft\Windows\CurrentVersion\Run).
//
//   fsnapw ARGUMENTS...
//
// runs the fsnap.exe beside it with the same arguments, as they were
// written, in a console that is never shown, and ends with its exit status
// (which Task Scheduler shows as the task's last result). A console program
// started by the scheduler or at logon opens a console window, for the
// length of the run or, with --watch, for the whole session; fsnapw is a
// program of the GUI subsystem, which opens none. (Windows ships no
// documented way to hide a console program: conhost's --headless is
// undocumented, and wscript's VBScript is on its way out.)
// Built by mingw-w64 as a Unicode GUI program (-municode -mwindows).
#include "launch.hpp"

namespace {

// What follows the program's own name on the command line, as written: the
// name ends at its closing quote when it starts with one, else at the first
// blank, as the C runtime reads it.
std::wstring_view argumentsOf(std::wstring_view commandLine) {
    std::size_t end = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        end = commandLine.find(L'"', 1);
        end = end == std::wstring_view::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(L" \t");
        if (end == std::wstring_view::npos) end = commandLine.size();
    }
    commandLine.remove_prefix(end);
    while (!commandLine.empty() && (commandLine[0] == L' ' || commandLine[0] == L'\t'))
        commandLine.remove_prefix(1);
    return commandLine;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*arguments*/, int /*show*/) {
    std::wstring commandLine = fsnap::launch::quoted(fsnap::launch::besideThis(L"fsnap.exe"));
    const std::wstring_view arguments = argumentsOf(::GetCommandLineW());
    if (!arguments.empty()) commandLine += L" " + std::wstring(arguments);
    return fsnap::launch::finish(fsnap::launch::start(commandLine, CREATE_NO_WINDOW));
}
