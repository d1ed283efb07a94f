// SPDX-License-Identifier: MIT
// The command line: what fsnap is to do, with which options, on which names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/policy.hpp"

namespace fsnap {

struct Command {
    enum class Action {
        snapshot,    // snapshot each name, or every name in the watch list
        init,        // create or empty the watch list
        list,        // --list: show each file's snapshots
        diff,        // --diff: compare a file with its newest snapshot, or a snapshot with its file
        restore,     // --restore: put each snapshot back in place of its file
        prune,       // --prune POLICY: remove the snapshots the policy does not keep
        watch,       // --watch: snapshot each file whenever it is saved
        help,        // --help: print the usage text
        version,     // --version: print the version
        usageError,  // the command line is wrong: print error, do nothing
    };
    Action action = Action::snapshot;
    // The FILEs (or SNAPSHOTs) given; none means every name in the watch list.
    std::vector<std::string> names;
    bool changed = false;                // --changed (snapshot, watch)
    std::optional<Policy> keep;          // --keep POLICY (snapshot, watch)
    Policy prune;                        // --prune's POLICY
    bool dryRun = false;                 // --dry-run (prune)
    bool recursive = false;              // --recursive (every action but restore)
    unsigned settleMilliseconds = 2000;  // --settle SECONDS (watch)
    std::vector<std::string> excludes;   // each --exclude PATTERN (every action that walks a folder)
    bool noIgnore = false;               // --no-ignore (every action that walks a folder)
    std::string error;                   // usageError: the whole line for standard error
    int errorStatus = 1;                 // usageError: the exit status (2 with --diff, as diff)
};

// Reads the arguments (element 0 is the program's name, and may be missing).
// "init" as the first argument creates the watch list (further arguments are
// ignored). Otherwise every word that begins with "--" is an option,
// wherever it stands, until the word "--": every word after that is a name,
// whatever it looks like; other words are names, kept with the system's
// separator (platform::withSystemSeparators). An option's value is the
// next word or follows "=". An unknown option, a missing or bad value, two
// actions, or a modifier with an action it does not go with make a usage
// error, found before anything is done.
Command readCommandLine(const std::vector<std::string>& args);

}  // namespace fsnap
