// SPDX-License-Identifier: MIT
// Starting fsnap on Windows: CreateProcessW with pipes for its output.
#include <windows.h>

#include <condition_variable>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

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

// The longest a program the tests start beside them may run.
constexpr DWORD runLimitMilliseconds = 60000;

// Reads a pipe until its writers are gone.
void drain(HANDLE pipe, std::string& sink) {
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

// fsnap started with no input and its standard output and error on pipes,
// whose read ends are here (none for a standard output whose reader is
// gone).
struct Child {
    Handle process;
    Handle pipes[2];  // standard output, standard error
};

void startFsnap(const std::vector<std::string>& args, const RunOptions& options, Child& child) {
    if (options.fileSizeLimit != 0) throw std::runtime_error("a file-size limit cannot be set on Windows");

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outWrite, errWrite;
    check(::CreatePipe(child.pipes[0].out(), outWrite.out(), &inherit, 0), "CreatePipe");
    check(::CreatePipe(child.pipes[1].out(), errWrite.out(), &inherit, 0), "CreatePipe");
    for (auto& pipe : child.pipes)
        check(::SetHandleInformation(pipe.get(), HANDLE_FLAG_INHERIT, 0), "SetHandleInformation");
    // A reader that is gone before the child writes a byte.
    if (options.closedStdout) child.pipes[0].reset();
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
    ::CloseHandle(info.hThread);
    *child.process.out() = info.hProcess;
    // Only the child holds the write ends now (they close as these go out
    // of scope), so the reads end with it.
}

// Waits for process to end, limit at most: a run that hangs (a device
// opened as a file, say) is ended then and fails its test rather than
// stopping the whole suite. Returns the exit code, or -1 after such an end.
int waitForEnd(HANDLE process, DWORD limitMilliseconds = runLimitMilliseconds) {
    const bool ended = ::WaitForSingleObject(process, limitMilliseconds) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
    DWORD exitCode = 0;
    check(::GetExitCodeProcess(process, &exitCode), "GetExitCodeProcess");
    return ended ? static_cast<int>(exitCode) : -1;
}

}  // namespace

std::string fsnapBinary(const std::map<std::string, std::string>& /*environment*/) {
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

std::optional<std::map<std::string, std::string>> fileClock(const std::string& /*clockFile*/,
                                                            const std::string& /*timeZone*/) {
    return std::nullopt;
}

RunResult runFsnap(const std::vector<std::string>& args, const RunOptions& options) {
    Child child;
    startFsnap(args, options, child);
    RunResult result;
    std::thread errReader([&] { drain(child.pipes[1].get(), result.err); });
    std::thread outReader([&] {
        if (child.pipes[0].get() != nullptr) drain(child.pipes[0].get(), result.out);
    });
    const int exitCode = waitForEnd(child.process.get(), static_cast<DWORD>(options.runLimitSeconds) * 1000);
    errReader.join();
    outReader.join();
    result.exitCode = exitCode;
    if (exitCode == -1) {
        std::string command = "fsnap";
        for (const auto& arg : args) command += " " + arg;
        ADD_FAILURE() << command << " was still running after " << options.runLimitSeconds
                      << " s and was ended";
    }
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

long Program::wait() { return waitForEnd(process_); }

void Program::kill() {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
}

// A thread per pipe reads what the child writes into a buffer; each read of
// a line waits on the buffers until the line is whole or its time is up.
struct RunningFsnap::State {
    Child child;
    std::mutex lock;
    std::condition_variable grown;
    std::string buffers[2];
    bool open[2] = {true, true};
    std::thread readers[2];
    bool ended = false;
    RunResult result;

    void read(int stream) {
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(child.pipes[stream].get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
            const std::lock_guard guard(lock);
            buffers[stream].append(buffer, n);
            grown.notify_all();
        }
        const std::lock_guard guard(lock);
        open[stream] = false;
        grown.notify_all();
    }

    std::optional<std::string> line(int stream, std::chrono::milliseconds limit) {
        std::unique_lock guard(lock);
        const auto whole = [&] { return buffers[stream].find('\n') != std::string::npos || !open[stream]; };
        grown.wait_for(guard, limit, whole);
        const std::size_t end = buffers[stream].find('\n');
        if (end == std::string::npos) return std::nullopt;
        std::string text = buffers[stream].substr(0, end);
        buffers[stream].erase(0, end + 1);
        return text;
    }

    void end() {
        if (ended) return;
        ended = true;
        result.exitCode = waitForEnd(child.process.get());
        for (auto& reader : readers) reader.join();
    }
};

RunningFsnap::RunningFsnap(const std::vector<std::string>& args) : state_(std::make_unique<State>()) {
    startFsnap(args, {}, state_->child);
    for (int stream = 0; stream < 2; ++stream)
        state_->readers[stream] = std::thread([this, stream] { state_->read(stream); });
}

RunningFsnap::~RunningFsnap() {
    if (state_->ended) return;
    ::TerminateProcess(state_->child.process.get(), 1);
    state_->end();
}

std::optional<std::string> RunningFsnap::outLine(std::chrono::milliseconds limit) {
    return state_->line(0, limit);
}

std::optional<std::string> RunningFsnap::errLine(std::chrono::milliseconds limit) {
    return state_->line(1, limit);
}

void RunningFsnap::interrupt(int /*signal*/) {
    check(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), "GenerateConsoleCtrlEvent");
}

void RunningFsnap::stop() { throw std::runtime_error("a process cannot be stopped on Windows"); }

void RunningFsnap::resume() { throw std::runtime_error("a process cannot be stopped on Windows"); }

RunResult RunningFsnap::kill() {
    ::TerminateProcess(state_->child.process.get(), 1);
    return finish();
}

RunResult RunningFsnap::finish() {
    state_->end();
    const std::lock_guard guard(state_->lock);
    state_->result.out = state_->buffers[0];
    state_->result.err = state_->buffers[1];
    return state_->result;
}

}  // namespace fsnap::test
