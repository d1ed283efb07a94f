// SPDX-License-Identifier: MIT
// Change notifications on systems for which fsnap has none yet (neither
// Linux nor Windows): every watch is refused, so that fsnap --watch says so
// instead of polling.
#include "platform/notifications.hpp"

namespace fsnap::platform {

struct FolderWatcher::State {};

FolderWatcher::FolderWatcher() : state_(std::make_unique<State>()) {}

FolderWatcher::~FolderWatcher() = default;

FolderWatcher::FolderWatcher(FolderWatcher&& other) noexcept = default;

FolderWatcher& FolderWatcher::operator=(FolderWatcher&& other) noexcept = default;

std::error_code FolderWatcher::open() { return std::make_error_code(std::errc::function_not_supported); }

std::error_code FolderWatcher::add(const std::string& /*folder*/, Scope /*scope*/) {
    return std::make_error_code(std::errc::function_not_supported);
}

void FolderWatcher::remove(const std::string& /*folder*/) {}

std::size_t FolderWatcher::size() const { return 0; }

std::error_code FolderWatcher::wait(std::chrono::milliseconds /*timeout*/, Changes& changes) {
    changes = {};
    return std::make_error_code(std::errc::function_not_supported);
}

bool isWatchLimit(const std::error_code& /*error*/) { return false; }

std::string_view watchLimitSetting() { return {}; }

}  // namespace fsnap::platform
