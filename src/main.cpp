// SPDX-License-Identifier: MIT
// fsnap: keeps timestamped snapshots of files.
//
//   fsnap FILE...  copies each FILE to _FILE/<stamp>_FILE beside it
//   fsnap init     creates (or empties) the watch list "._"
//   fsnap          snapshots every file the watch list names
//
// The driver: it reads the command line, turns each name into its snapshot
// target and reports each failure on standard error, one line each, going
// on with the next name; the exit status says whether everything succeeded.
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli.hpp"
#include "files/files.hpp"
#include "messages.hpp"
#include "names.hpp"
#include "platform/platform.hpp"
#include "stamp.hpp"

namespace {

using namespace fsnap;

const std::string watchList = "._";

void report(const std::string& line) { platform::writeErr(line); }

// Takes one snapshot of the file name; false when it could not be made.
bool snapshot(const std::string& name) {
    SnapshotTarget target;
    if (auto ec = snapshotTargetOf(name, target)) {
        report(refusedNameLine(name, ec));
        return false;
    }
    const StampClock clock = [](bool later) { return later ? dateTimeNextSecond() : dateTimeNow(); };
    const auto failure = takeSnapshot(target, clock);
    if (!failure) return true;
    report(snapshotFailureLine(name, target, *failure));
    return false;
}

// Snapshots each name in order, going on after a failure.
bool snapshotNames(const std::vector<std::string>& names) {
    bool ok = true;
    for (const auto& name : names) ok = snapshot(name) && ok;
    return ok;
}

// Snapshots every name in the watch list, in order, announcing each first.
bool snapshotWatchList() {
    std::error_code readError;
    const std::vector<std::string> names = readLines(watchList, readError);
    bool ok = true;
    if (readError) {
        report(messageLine("cannot read watch list " + quoteName(watchList), readError));
        ok = false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Progress goes out in one unbuffered write before the snapshot
        // starts, with the name as written; a reader that went away is no
        // reason to stop.
        platform::writeOut(std::to_string(i) + " " + names[i] + "\n");
        ok = snapshot(names[i]) && ok;
    }
    return ok;
}

bool initWatchList() {
    if (auto ec = writeLines({}, watchList)) {
        report(messageLine("cannot write watch list " + quoteName(watchList), ec));
        return false;
    }
    return true;
}

// Prints text that is the whole answer to the command: unlike a progress
// line, output that cannot be written is a failure.
bool printed(std::string_view text) {
    if (auto ec = platform::writeOut(text)) {
        report(messageLine("cannot write to standard output", ec));
        return false;
    }
    return true;
}

bool run(const Command& command) {
    switch (command.mode) {
        case Command::Mode::watchList:
            return snapshotWatchList();
        case Command::Mode::init:
            return initWatchList();
        case Command::Mode::names:
            return snapshotNames(command.names);
        case Command::Mode::help:
            return printed(usageText());
        case Command::Mode::version:
            return printed("fsnap " FSNAP_VERSION "\n");
        case Command::Mode::noNames:
            report("fsnap: nothing to snapshot: no file name after '--' (see fsnap --help)\n");
            return false;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    return run(readCommandLine(platform::arguments(argc, argv))) ? 0 : 1;
}
