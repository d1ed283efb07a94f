// SPDX-License-Identifier: MIT
// Starting fsnap on Windows: CreateProcessW with pipes for its output.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <thread>
#include <utility>

#include "process.hpp"
#include "windows_helper.hpp"

namespace fsnap::test {
namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(::GetLastError()));
}

// Owns a HANDLE; closes it on destruction.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE* out() {
        reset();
        return &handle_;
    }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// Quotes one argument so that the C runtime's splitting gives it back as it
// is: backslashes count only before a quote, where they are doubled.
std::wstring quoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// The test's environment with the given variables set, as the block that
// CreateProcessW takes.
std::wstring environmentBlock(const std::map<std::string, std::string>& extra) {
    std::map<std::wstring, std::wstring> variables;
    const wchar_t* strings = ::GetEnvironmentStringsW();
    check(strings != nullptr, "GetEnvironmentStringsW");
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Entries such as "=C:=C:\dir" begin with '=': the name runs to the
        // second one.
        const std::size_t equals = text.find(L'=', 1);
        variables[text.substr(0, equals)] = equals == std::wstring::npos ? L"" : text.substr(equals + 1);
    }
    ::FreeEnvironmentStringsW(const_cast<wchar_t*>(strings));
    for (const auto& [name, value] : extra) variables[widen(name)] = widen(value);
    std::wstring block;
    for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
    block.push_back(L'\0');
    return block;
}

// The longest a program the tests start may run.
constexpr DWORD runLimitMilliseconds = 60000;

// Reads a pipe until its writers are gone.
void drain(HANDLE pipe, std::string& sink) {
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

}  // namespace

std::string fsnapBinary() {
    if (const char* path = std::getenv("FSNAP_TEST_BINARY")) return path;
    return FSNAP_BINARY;
}

bool canLimitFileSize() { return false; }

// Windows has no libfaketime; the child's clock cannot be set.
std::optional<std::map<std::string, std::string>> frozenClock(long long /*unixTime*/,
                                                              const std::string& /*timeZone*/) {
    return std::nullopt;
}

std::optional<std::map<std::string, std::string>> tickingClock(long long /*unixTime*/,
                                                               const std::string& /*timeZone*/) {
    return std::nullopt;
}

RunResult runFsnap(const std::vector<std::string>& args, const RunOptions& options) {
    if (options.fileSizeLimit != 0) throw std::runtime_error("a file-size limit cannot be set on Windows");

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite;
    check(::CreatePipe(outRead.out(), outWrite.out(), &inherit, 0), "CreatePipe");
    check(::CreatePipe(errRead.out(), errWrite.out(), &inherit, 0), "CreatePipe");
    check(::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0), "SetHandleInformation");
    check(::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0), "SetHandleInformation");
    // A reader that is gone before the child writes a byte.
    if (options.closedStdout) outRead.reset();
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    check(input.get() != INVALID_HANDLE_VALUE, "CreateFileW(NUL)");

    std::wstring commandLine = quoteArgument(widen(fsnapBinary()));
    for (const auto& arg : args) commandLine += L" " + quoteArgument(widen(arg));
    std::wstring environment;
    if (!options.environment.empty()) environment = environmentBlock(options.environment);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION info{};
    // The child works in the test's current directory, which it inherits.
    check(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                           environment.empty() ? nullptr : environment.data(), nullptr, &startup, &info),
          "CreateProcessW");
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // Only the child may hold the write ends now, so the reads end with it.
    outWrite.reset();
    errWrite.reset();
    input.reset();

    RunResult result;
    std::thread errReader([&] { drain(errRead.get(), result.err); });
    std::thread outReader([&] {
        if (outRead.get() != nullptr) drain(outRead.get(), result.out);
    });
    // A run that hangs (a device opened as a file, say) fails its test
    // rather than stopping the whole suite.
    const bool ended = ::WaitForSingleObject(process.get(), runLimitMilliseconds) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    errReader.join();
    outReader.join();
    DWORD exitCode = 0;
    check(::GetExitCodeProcess(process.get(), &exitCode), "GetExitCodeProcess");
    result.exitCode = ended ? static_cast<int>(exitCode) : -1;
    if (!ended) result.err += "[fsnap was still running after a minute and was ended]";
    return result;
}

std::string windowsHelper() { return FSNAP_WINDOWS_HELPER; }

Program::Program(const std::string& binary, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& environment) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outRead, outWrite;
    check(::CreatePipe(outRead.out(), outWrite.out(), &inherit, 0), "CreatePipe");
    check(::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0), "SetHandleInformation");
    std::wstring commandLine = quoteArgument(widen(binary));
    for (const auto& arg : args) commandLine += L" " + quoteArgument(widen(arg));
    std::wstring block;
    if (!environment.empty()) block = environmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite.get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    check(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                           block.empty() ? nullptr : block.data(), nullptr, &startup, &info),
          "CreateProcessW");
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    output_ = outRead.release();
}

Program::~Program() {
    if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) kill();
    ::CloseHandle(process_);
    ::CloseHandle(output_);
}

std::string Program::readLine() {
    for (;;) {
        const std::size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        DWORD n = 0;
        if (!::ReadFile(output_, buffer, sizeof buffer, &n, nullptr) || n == 0)
            return std::exchange(buffered_, {});
        buffered_.append(buffer, n);
    }
}

long Program::wait() {
    if (::WaitForSingleObject(process_, runLimitMilliseconds) != WAIT_OBJECT_0) {
        kill();
        return -1;
    }
    DWORD exitCode = 0;
    check(::GetExitCodeProcess(process_, &exitCode), "GetExitCodeProcess");
    return static_cast<long>(exitCode);
}

void Program::kill() {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
}

}  // namespace fsnap::test
