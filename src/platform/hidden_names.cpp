// SPDX-License-Identifier: MIT
// The hidden names of files in the making (see hidden_names.hpp), and the
// plain hidden file made under one.
#include "platform/hidden_names.hpp"

#include <string>
#include <utility>

#include "platform/folder.hpp"
#include "platform/process.hpp"

namespace fsnap::platform {

std::error_code tryHiddenNames(const std::function<std::error_code(const std::string& name)>& attempt,
                               std::string& name) {
    static unsigned counter = 0;
    // The process's id cannot change during a run; ask for it once.
    static const std::string process = std::to_string(processId());
    const std::string prefix = ".fsnap-" + process + "-";
    for (int tries = 0; tries < 100; ++tries) {
        std::string candidate = prefix + std::to_string(counter++) + ".tmp";
        auto ec = attempt(candidate);
        if (!ec) {
            name = std::move(candidate);
            return {};
        }
        if (ec != std::errc::file_exists) return ec;
    }
    return std::make_error_code(std::errc::file_exists);
}

bool isPendingName(std::string_view name) { return isHiddenName(name); }

bool isHiddenName(std::string_view name) {
    return name.size() > 11 && name.starts_with(".fsnap-") && name.ends_with(".tmp");
}

}  // namespace fsnap::platform
