// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <system_error>

#include "system_behaviour.hpp"

namespace fsnap::test {

// Gives the POSIX answers to the questions on which the end-to-end tests differ by platform,
// mostly as constants; where a function returns a reason, an empty string means nothing stands in
// the way.
std::string failureText(Failure failure) {
    const auto text = [](int code) { return std::generic_category().message(code); };
    switch (failure) {
        case Failure::noSuchFile:
        // POSIX reports a missing file and a missing parent folder with the same code, so both
        // share one text.
        case Failure::noSuchFolder:
            return text(ENOENT);
        case Failure::entryExists:
            return text(EEXIST);
        case Failure::nulInName:
            return text(EINVAL);
    }
    return {};
}

std::string folderAsSourceLine(const std::string& name) {
    return "fsnap: cannot snapshot '" + name +
           "': is a folder, not a file (--recursive takes the files in it)\n";
}

bool trailingBlanksKept() { return true; }

bool fileNamesIgnoreCase() { return false; }

std::string wineVersion() { return {}; }

std::string renamedFolderWatchUntested() { return {}; }

std::string makeFifo(const std::string& path) {
    // The process's umask still takes bits away from 0666.
    if (::mkfifo(path.c_str(), 0666) == 0) return {};
    return "cannot make a FIFO: " + std::generic_category().message(errno);
}

std::string longPathsUntestable() { return {}; }

bool timeZoneFromEnvironment() { return true; }

// A process killed by a signal has no exit status, so the argument goes unused and the code is -1.
GoneReaderEnd goneReaderEnd(int /*status*/) { return {-1, SIGPIPE}; }

}  // namespace fsnap::test
