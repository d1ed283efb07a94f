// SPDX-License-Identifier: MIT
#include "actions/common.hpp"

#include "files/naming.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

namespace fsnap::actions {

void report(const std::string& lines) { platform::writeErr(lines); }

bool printed(std::string_view text) {
    if (auto ec = platform::writeOut(text)) {
        report(messageLine("cannot write to standard output", ec));
        return false;
    }
    return true;
}

bool namesOf(const Command& command, std::vector<std::string>& names) {
    if (!command.names.empty()) {
        names = command.names;
        return true;
    }
    std::error_code readError;
    names = readLines(watchList, readError);
    if (readError) {
        report(messageLine("cannot read watch list " + quoteName(watchList), readError));
        return false;
    }
    return true;
}

bool targetOf(const std::string& name, SnapshotTarget& target) {
    if (auto ec = snapshotTargetOf(name, target)) {
        report(refusedNameLine(name, ec));
        return false;
    }
    return true;
}

}  // namespace fsnap::actions
