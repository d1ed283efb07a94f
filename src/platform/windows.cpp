// Windows implementation of the platform layer. fsnap keeps paths and text in
// UTF-8; widenPath() is the one place where a path becomes the UTF-16 that
// the wide (W) API takes, and only that API is called.
#include "platform/platform.hpp"

#include <algorithm>
#include <climits>
#include <utility>

#include <windows.h>

namespace fsnap::platform {
namespace {

std::error_code lastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

std::error_code systemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

HANDLE handleOf(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }

// The largest count one ReadFile, WriteFile or WriteConsoleW call is given.
constexpr std::size_t maxChunk = 1u << 30;

DWORD chunk(std::size_t size) { return static_cast<DWORD>(std::min(size, maxChunk)); }

bool continuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0
// when the byte there begins none (a stray continuation byte, an overlong
// form, a surrogate, a value past U+10FFFF, or a sequence cut short).
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range allowed for the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!continuation(at(k))) return 0;
    return length;
}

// UTF-8 to UTF-16. Every byte that does not begin a well-formed sequence
// becomes U+FFFD, the same on every Windows version (MultiByteToWideChar's
// treatment of broken input has changed between releases).
std::wstring utf8ToWide(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            wide.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        const auto byte = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]));
        };
        char32_t code = length == 1 ? byte(0) : byte(0) & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(k) & 0x3Fu);
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(code));
        }
        i += length;
    }
    return wide;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int wideSize = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, text.data(), size, nullptr, nullptr);
    return text;
}

// Every path fsnap hands to the system passes through here. A NUL byte would
// end the wide string early and name another file, so such a path is refused.
// Forward slashes stay as they are: the wide API accepts them as separators.
std::error_code widenPath(const std::string& path, std::wstring& wide) {
    if (path.find('\0') != std::string::npos) return systemError(ERROR_INVALID_NAME);
    wide = utf8ToWide(path);
    return {};
}

// Fixed share modes: fsnap never locks a file against other programs.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::error_code openWith(const std::string& path, DWORD access, DWORD disposition, File& file,
                         DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    const HANDLE handle = ::CreateFileW(wide.c_str(), access, shareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    file.adopt(reinterpret_cast<std::intptr_t>(handle));
    return {};
}

std::error_code writeAllTo(HANDLE handle, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        DWORD n = 0;
        if (!::WriteFile(handle, data + written, chunk(size - written), &n, nullptr)) return lastError();
        written += n;
    }
    return {};
}

// A console shows the UTF-8 text through its wide-character output; a file
// or pipe gets the bytes unchanged, with no CR added.
std::error_code writeText(DWORD which, std::string_view text) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return systemError(ERROR_INVALID_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode)) {
        std::size_t written = 0;
        return writeAllTo(handle, text.data(), text.size(), written);
    }
    const std::wstring wide = utf8ToWide(text);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD n = 0;
        if (!::WriteConsoleW(handle, wide.data() + done, chunk(wide.size() - done), &n, nullptr))
            return lastError();
        done += n;
    }
    return {};
}

bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits a command line the way the Microsoft C runtime does. The program's
// name ends at the first blank outside quotes, and quotes in it only group
// (a path cannot hold one). In the arguments, blanks and tabs separate, double quotes group (two
// quotes within quotes stand for one), and backslashes are literal unless
// they precede a quote: 2n backslashes then give n, and 2n+1 give n and a
// literal quote. A line of nothing but blanks gives no element at all.
std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> args;
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) return args;

    std::wstring program;
    for (bool quoted = false; i < line.size() && (quoted || !blank(line[i])); ++i) {
        if (line[i] == L'"')
            quoted = !quoted;
        else
            program.push_back(line[i]);
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i == line.size()) return args;
        std::wstring arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                arg.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    arg.push_back(L'"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg.push_back(L'"');
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, L'\\');
                if (i < line.size() && (quoted || !blank(line[i]))) arg.push_back(line[i++]);
            }
        }
        args.push_back(std::move(arg));
    }
}

}  // namespace

std::error_code File::closeNative(std::intptr_t handle) {
    if (!::CloseHandle(reinterpret_cast<HANDLE>(handle))) return lastError();
    return {};
}

// A directory cannot be opened this way (that needs FILE_FLAG_BACKUP_SEMANTICS):
// CreateFileW refuses it with ERROR_ACCESS_DENIED.
std::error_code openForReading(const std::string& path, File& file) {
    return openWith(path, GENERIC_READ, OPEN_EXISTING, file);
}

// CREATE_ALWAYS truncates an existing file in place rather than replacing it.
std::error_code createOrTruncate(const std::string& path, File& file) {
    return openWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, file);
}

// Windows has no permission bits: a new file takes its folder's access list.
std::error_code createExclusive(const std::string& path, File& file, std::uint32_t /*permissions*/) {
    return openWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, file);
}

std::error_code openSource(const std::string& path, File& file) { return openForReading(path, file); }

namespace {

// 100-nanosecond ticks since 1601 to nanoseconds since 1970.
std::int64_t nanosecondsSince1970(std::int64_t ticks) { return (ticks - 116444736000000000LL) * 100; }

}  // namespace

std::error_code stateOf(File& file, FileState& state) {
    const HANDLE handle = handleOf(file);
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return lastError();
    state = {};
    switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK:
            state.kind = standard.Directory ? FileKind::directory : FileKind::regular;
            break;
        case FILE_TYPE_PIPE:
            state.kind = FileKind::fifo;
            break;
        case FILE_TYPE_CHAR:
            state.kind = FileKind::device;
            break;
        default:
            state.kind = FileKind::other;
            break;
    }
    state.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    state.modified = nanosecondsSince1970(basic.LastWriteTime.QuadPart);
    state.changed = nanosecondsSince1970(basic.ChangeTime.QuadPart);
    return {};
}

std::error_code stateOfPath(const std::string& path, FileState& state) {
    File entry;
    if (auto ec = openWith(path, 0, OPEN_EXISTING, entry, FILE_FLAG_BACKUP_SEMANTICS)) return ec;
    return stateOf(entry, state);
}

std::error_code rewind(File& file) {
    if (!::SetFilePointerEx(handleOf(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return lastError();
    return {};
}

std::error_code read(File& file, char* data, std::size_t size, std::size_t& count) {
    count = 0;
    DWORD n = 0;
    if (!::ReadFile(handleOf(file), data, chunk(size), &n, nullptr)) return lastError();
    count = n;
    return {};
}

std::error_code writeAll(File& file, const char* data, std::size_t size, std::size_t& written) {
    return writeAllTo(handleOf(file), data, size, written);
}

std::error_code syncFile(File& file) {
    if (!::FlushFileBuffers(handleOf(file))) return lastError();
    return {};
}

// Nothing to do on Windows: PendingFile::publish asks for MOVEFILE_WRITE_THROUGH,
// so the new entry is on disk when the rename returns. Flushing a directory
// handle is not something every file system supports (FAT and network drives
// refuse it), and would turn good snapshots into reported failures there.
std::error_code syncDirectory(const std::string& /*path*/) { return {}; }

// Windows has no permission bits; the folder inherits its parent's access list.
std::error_code makeDirectory(const std::string& path) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    // As with syncDirectory, the file system's journal is what makes the new
    // entry durable here; there is no flush for a directory that works on
    // every volume.
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) return lastError();
    return {};
}

// Opened rather than asked for attributes, so that a link counts as what it
// points to.
bool isDirectory(const std::string& path) {
    File entry;
    if (openWith(path, 0, OPEN_EXISTING, entry, FILE_FLAG_BACKUP_SEMANTICS)) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handleOf(entry), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::error_code removeFile(const std::string& path) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    if (!::DeleteFileW(wide.c_str())) return lastError();
    return {};
}

std::error_code removeDirectory(const std::string& path) {
    std::wstring wide;
    if (auto ec = widenPath(path, wide)) return ec;
    if (!::RemoveDirectoryW(wide.c_str())) return lastError();
    return {};
}

PendingFile::~PendingFile() { discard(); }

std::error_code PendingFile::create(const std::string& folder, std::uint32_t permissions) {
    if (auto ec = discard()) return ec;
    if (auto ec = createHiddenFile(folder, permissions, file_, path_)) return ec;
    folder_ = folder;
    open_ = true;
    return {};
}

std::error_code PendingFile::publish(const std::string& path, bool replace) {
    std::wstring wideFrom;
    std::wstring wideTo;
    if (auto ec = widenPath(path_, wideFrom)) return ec;
    if (auto ec = widenPath(path, wideTo)) return ec;
    if (auto ec = file_.close()) return ec;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), flags)) return lastError();
    path_.clear();
    open_ = false;
    return {};
}

std::error_code PendingFile::discard() {
    if (!open_) return {};
    open_ = false;
    file_.close();
    const std::string path = std::exchange(path_, {});
    return path.empty() ? std::error_code{} : removeFile(path);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t rootLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    return !path.empty() && isSeparator(path.front()) ? 1 : 0;
}

// Windows drops trailing blanks and dots from the last part of a path when
// it opens a file.
std::string fileSystemName(std::string_view name) {
    const std::size_t end = name.find_last_not_of(" .");
    return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

bool isDeviceName(std::string_view name) {
    std::string base(name.substr(0, name.find('.')));
    base = fileSystemName(base);
    for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}

// NTFS, FAT and exFAT all allow 255 UTF-16 code units in a name.
bool nameFits(const std::string& /*folder*/, std::string_view name) { return utf8ToWide(name).size() <= 255; }

// Windows offers no copy between two open handles; the byte loop serves.
FastCopy copyInSystem(File& /*src*/, File& /*dst*/, std::error_code& /*error*/) {
    return FastCopy::unsupported;
}

std::uint64_t processId() { return ::GetCurrentProcessId(); }

LocalTime localTimeNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::int64_t nowNanoseconds() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return nanosecondsSince1970(
        static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime));
}

void sleepMilliseconds(unsigned milliseconds) { ::Sleep(milliseconds); }

void prepareProcess() {
    // A missing disk or a drive that is not ready must come back as a failed
    // call, not stop the run with a dialog box waiting for a click.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// argc and argv come from the C runtime in the ANSI code page; the wide
// command line holds every name as the user typed it.
std::vector<std::string> arguments(int /*argc*/, char** /*argv*/) {
    std::vector<std::string> result;
    for (const auto& arg : splitCommandLine(::GetCommandLineW())) result.push_back(wideToUtf8(arg));
    return result;
}

std::error_code writeOut(std::string_view text) { return writeText(STD_OUTPUT_HANDLE, text); }

std::error_code writeErr(std::string_view text) { return writeText(STD_ERROR_HANDLE, text); }

}  // namespace fsnap::platform
