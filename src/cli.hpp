// SPDX-License-Identifier: MIT
// The command line: what fsnap is to do, with which options, on which names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/policy.hpp"
#include "files/snapshot_time.hpp"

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
        status,      // --status: say which files are not protected
        help,        // --help: print the usage text
        version,     // --version: print the version
        usageError,  // the command line is wrong: print error, do nothing
    };
    // The FILEs (or SNAPSHOTs) given; none means every name in the watch list.
    std::vector<std::string> names;
    std::vector<std::int64_t> at;       // --at WHEN: the moments, seconds since 1970 (two with diff)
    std::vector<std::string> excludes;  // each --exclude PATTERN (every action that walks a folder)
    std::string error;                  // usageError: the whole line for standard error
    Policy prune;                       // --prune's POLICY
    std::optional<Policy> keep;         // --keep POLICY (snapshot, watch)
    Action action = Action::snapshot;
    unsigned settleMilliseconds = 2000;  // --settle SECONDS (watch)
    int errorStatus = 1;                 // usageError: the exit status (2 with --diff, as diff)
    bool changed = false;                // --changed (snapshot, watch)
    bool dryRun = false;                 // --dry-run (prune, restore)
    bool recursive = false;              // --recursive, -r (every action; restore only with --at)
    bool noIgnore = false;               // --no-ignore (every action that walks a folder)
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
// An --at's WHEN is read against now (seconds since 1970) in the time zone
// reading gives; the one-argument form takes the system's clock and zone.
Command readCommandLine(const std::vector<std::string>& args);

// Whether modifier (an option that chooses no action, such as --keep) goes
// with action: readCommandLine refuses any other pairing, and its usage
// error names the actions the modifier goes with.
bool goesWith(std::string_view modifier, Command::Action action);

// Whether modifier changes how a folder given with --recursive is walked,
// which a restore does only at a moment (--at).
bool changesWalk(std::string_view modifier);
Command readCommandLine(const std::vector<std::string>& args, std::int64_t now, const LocalReading& reading);

}  // namespace fsnap
