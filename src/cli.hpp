// SPDX-License-Identifier: MIT
// The command line: which mode fsnap runs in, and on which names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fsnap {

struct Command {
    enum class Mode {
        watchList,  // no argument: snapshot every name in the watch list
        init,       // create or empty the watch list
        names,      // snapshot each of names, in order
        help,       // print the usage text
        version,    // print the version
        noNames,    // "--" with nothing after it: a usage error
    };
    Mode mode = Mode::watchList;
    std::vector<std::string> names;
};

// Reads the arguments (element 0 is the program's name, and may be missing).
// Only the first argument can be a mode word or an option: "init", "--help",
// "--version", or "--", after which every argument is a name. Arguments after
// a mode word or option other than "--" are ignored; every other argument,
// whatever it starts with, is a name.
Command readCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string_view usageText();

}  // namespace fsnap
