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
    unsigned settleMilliseconds = 2000;  // --settle SECONDS (watch)
    std::string error;                   // usageError: the whole line for standard error
};

// Reads the arguments (element 0 is the program's name, and may be missing).
// "init" as the first argument creates the watch list (further arguments are
// ignored). Otherwise the words that begin with "--" before the first name
// are options; the first word that does not, or the word "--", ends them,
// and every word after that is a name, whatever it looks like. An option's
// value is the next word or follows "=". An unknown option, a missing or bad
// value, two actions, or a modifier with an action it does not go with make
// a usage error.
Command readCommandLine(const std::vector<std::string>& args);

// The usage text: --help without its last line (helpText).
std::string_view usageText();

// The whole of --help: the usage text and where the manual is on this
// system.
std::string helpText();

}  // namespace fsnap
