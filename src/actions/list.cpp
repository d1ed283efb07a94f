// SPDX-License-Identifier: MIT
// --list: each file's snapshots, oldest first, with the local date and time
// each was taken, its size, its path, and whether it holds the file's bytes.
#include <cstdio>

#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/file_data.hpp"
#include "files/history.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

namespace fsnap::actions {
namespace {

// "YYYY-MM-DD hh:mm:ss" of a moment in the local time zone, the fraction of
// the second dropped.
std::string localDate(std::int64_t nanoseconds) {
    const platform::LocalTime local = platform::localTimeAt(secondsOf(nanoseconds));
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day,
                  local.hour, local.minute, local.second);
    return text;
}

// Appends the lines of one file's snapshots to out; false when anything
// failed (reported).
bool listOne(const std::string& name, std::string& out, bool& printedAny) {
    printedAny = false;
    SnapshotTarget target;
    if (!targetOf(name, target)) return false;
    std::vector<SnapshotInfo> snapshots;
    if (auto ec = findSnapshots(target, snapshots)) {
        report(messageLine("cannot read snapshot folder " + quoteName(target.folder), ec));
        return false;
    }
    bool ok = true;
    platform::File file;
    platform::FileState state;
    auto ec = platform::openForReading(target.source, file);
    if (!ec) ec = platform::stateOf(file, state);
    if (ec) {
        file.close();
        // A file that is gone still has its history; a name with neither
        // names nothing.
        if (snapshots.empty()) {
            report(messageLine("cannot list " + quoteName(name), ec));
            return false;
        }
        if (ec != std::errc::no_such_file_or_directory) {
            report(messageLine("cannot read " + quoteName(name), ec));
            ok = false;
        }
    }
    for (const auto& snapshot : snapshots) {
        out += localDate(snapshot.time);
        out += "  ";
        out += std::to_string(snapshot.size);
        out += "  ";
        out += snapshot.path;
        if (file.isOpen() && snapshot.size == state.size) {
            bool same = false;
            if (auto failed = sameBytesAs(file, snapshot.path, same)) {
                report(messageLine("cannot compare " + quoteName(name) + " with " + quoteName(snapshot.path),
                                   failed));
                ok = false;
            }
            if (same) out += "  (same as now)";
        }
        out += "\n";
    }
    printedAny = !snapshots.empty();
    return ok;
}

}  // namespace

bool list(const Command& command) {
    std::vector<std::string> names;
    bool ok = namesOf(command, names);
    const bool headed = names.size() > 1;
    bool first = true;
    for (const auto& name : names) {
        std::string out;
        bool printedAny = false;
        ok = listOne(name, out, printedAny) && ok;
        if (!printedAny) continue;
        if (headed) out.insert(0, (first ? "" : "\n") + name + ":\n");
        first = false;
        ok = printed(out) && ok;
    }
    return ok;
}

}  // namespace fsnap::actions
