// SPDX-License-Identifier: MIT
// The Windows process: its arguments (from the wide command line), standard
// output and error (the console in its wide characters), the system's error
// texts, the clock, waiting, and what a run must be ready for.
#include <algorithm>

#include "platform/clock.hpp"
#include "platform/error_text.hpp"
#include "platform/interrupts.hpp"
#include "platform/output.hpp"
#include "platform/process.hpp"
#include "platform/utf.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_paths.hpp"
#include "platform/windows_support.hpp"

namespace fsnap::platform {

using windows::lastError;
using windows::systemError;

namespace {

// A console shows the UTF-8 text through its wide-character output; a file
// or pipe gets the bytes unchanged, with no CR added.
std::error_code writeText(DWORD which, std::string_view text) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return systemError(ERROR_INVALID_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode)) {
        std::size_t written = 0;
        return windows::writeAllTo(handle, text.data(), text.size(), written);
    }
    const std::wstring wide = utf8ToUtf16(text);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD n = 0;
        if (!::WriteConsoleW(handle, wide.data() + done, windows::chunk(wide.size() - done), &n, nullptr))
            return lastError();
        done += n;
    }
    return {};
}

}  // namespace

std::uint64_t processId() { return ::GetCurrentProcessId(); }

LocalTime localTimeNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::int64_t nowNanoseconds() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return windows::nanosecondsSince1970(
        static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime));
}

void sleepMilliseconds(unsigned milliseconds) { ::Sleep(milliseconds); }

void prepareProcess() {
    // A missing disk or a drive that is not ready must come back as a failed
    // call, not stop the run with a dialog box waiting for a click.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    catchInterrupts();
}

// FormatMessageW rather than the C++ library's text: the library asks for
// the text in the ANSI code page and only drops an English ".\r\n", so a
// Japanese text keeps its "\u3002\r\n" and every line gains a CR and an
// empty line.
std::string errorText(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return ec.message();
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(ec.value()), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0) return {};
    std::string text = utf16ToUtf8(std::wstring_view(buffer, length));
    ::LocalFree(buffer);
    return windows::trimmedMessage(std::move(text));
}

// fsnap sees a sharing violation when another program has the file open,
// and ERROR_FILE_READ_ONLY for a read-only file that it would replace.
Cause causeOf(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return Cause::other;
    switch (static_cast<DWORD>(ec.value())) {
        case ERROR_SHARING_VIOLATION:
            return Cause::openElsewhere;
        case ERROR_LOCK_VIOLATION:
            return Cause::lockedPart;
        case ERROR_FILE_READ_ONLY:
            return Cause::readOnly;
        default:
            return Cause::other;
    }
}

namespace {

// Where a wildcard character stands in a name, past the "\\?\" or "\\.\"
// that begins an extended or device path (whose "?" is none); npos when
// there is none.
template <typename Text>
std::size_t wildcardAt(const Text& name) {
    using Char = typename Text::value_type;
    const Char prefix[] = {'\\', '\\', '?', '\\', 0};
    const Char device[] = {'\\', '\\', '.', '\\', 0};
    const Char wildcards[] = {'*', '?', 0};
    const std::size_t start = name.starts_with(prefix) || name.starts_with(device) ? 4 : 0;
    return name.find_first_of(wildcards, start);
}

// The names a wildcard argument matches, as the C runtime's wildcard
// expansion gives them: each with the argument's folder part in front, "."
// and ".." left out, in code point order; and of those only the ones keep
// takes. None when it matches nothing.
std::vector<std::wstring> matchesOf(const std::wstring& pattern, const WildcardFilter& keep) {
    std::vector<std::wstring> names;
    const std::size_t slash = pattern.find_last_of(L"\\/:");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : pattern.substr(0, slash + 1);
    // A wildcard in the folder part is not expanded.
    if (wildcardAt(folder) != std::wstring::npos) return names;
    WIN32_FIND_DATAW found{};
    HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    const std::string folderText = utf16ToUtf8(folder);
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (keep && !keep(folderText, utf16ToUtf8(name))) continue;
        names.push_back(folder + std::wstring(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// argc and argv come from the C runtime in the ANSI code page; the wide
// command line holds every name as the user typed it.
std::vector<std::string> arguments(int /*argc*/, char** /*argv*/, const WildcardFilter& keep) {
    std::vector<std::string> result;
    bool program = true;
    for (const auto& arg : windows::splitCommandLine(::GetCommandLineW())) {
        // "/?" and "-?" ask for help (asksForHelp), whatever they would match.
        const bool wildcard =
            !program && arg != L"/?" && arg != L"-?" && wildcardAt(arg) != std::wstring::npos;
        program = false;
        const auto matches = wildcard ? matchesOf(arg, keep) : std::vector<std::wstring>{};
        if (matches.empty()) {
            result.push_back(utf16ToUtf8(arg));
            continue;
        }
        for (const auto& name : matches) result.push_back(utf16ToUtf8(name));
    }
    return result;
}

bool asksForHelp(std::string_view word) { return word == "/?" || word == "-?"; }

bool isUnmatchedWildcard(std::string_view word) {
    return !asksForHelp(word) && wildcardAt(word) != std::string_view::npos;
}

bool looksLikeSwitch(const std::string& word) {
    if (word.size() < 2 || word[0] != '/' || word.find_first_of("/\\", 1) != std::string::npos) return false;
    std::wstring wide;
    if (windows::widenPath(word, wide)) return false;
    return ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES;
}

char shellQuote() { return '"'; }

Manual manual() { return Manual::readmeBeside; }

std::error_code writeOut(std::string_view text) { return writeText(STD_OUTPUT_HANDLE, text); }

std::error_code writeErr(std::string_view text) { return writeText(STD_ERROR_HANDLE, text); }

bool isTerminal(Stream stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
                            &mode) != 0;
}

bool readerGone(const std::error_code& ec) {
    return ec == systemError(ERROR_NO_DATA) || ec == systemError(ERROR_BROKEN_PIPE);
}

void endForGoneReader(int status) {
    // Windows has no SIGPIPE: the status says it.
    ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace fsnap::platform
