// SPDX-License-Identifier: MIT
// Files that another program holds open on Windows: virus scanners,
// indexers and sync clients open a new file for a moment right after it is
// written. fsnap waits a little for them to let go, and names them as the
// cause when they do not.
#include "platform/windows_support.hpp"

namespace fsnap::platform::windows {
namespace {

// Whether a failure may come from another program's open handle.
bool heldElsewhere(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return false;
    const auto code = static_cast<DWORD>(ec.value());
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

bool unshared(const std::error_code& ec) {
    return ec == systemError(ERROR_SHARING_VIOLATION) || ec == systemError(ERROR_LOCK_VIOLATION);
}

// About two seconds of growing waits, while held says the failure may pass.
std::error_code retry(const std::function<std::error_code()>& attempt, bool (*held)(const std::error_code&)) {
    static constexpr unsigned waits[] = {10, 20, 40, 80, 160, 320, 640, 730};
    std::error_code ec = attempt();
    for (const unsigned wait : waits) {
        if (!ec || !held(ec)) return ec;
        ::Sleep(wait);
        ec = attempt();
    }
    return ec;
}

}  // namespace

std::error_code retryWhileHeld(const std::function<std::error_code()>& attempt) {
    return retry(attempt, heldElsewhere);
}

std::error_code retryWhileUnshared(const std::function<std::error_code()>& attempt) {
    return retry(attempt, unshared);
}

std::error_code causeOfDenial(const std::wstring& path, std::error_code ec) {
    if (ec != std::error_code(ERROR_ACCESS_DENIED, std::system_category())) return ec;
    HANDLE probe =
        ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return ec;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? systemError(ERROR_SHARING_VIOLATION) : ec;
}

}  // namespace fsnap::platform::windows
