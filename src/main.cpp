// SPDX-License-Identifier: MIT
// fsnap: keeps timestamped snapshots of files.
//
//   fsnap FILE...  copies each FILE to _FILE/<stamp>_FILE beside it
//   fsnap init     creates (or empties) the watch list "._"
//   fsnap          snapshots every file the watch list names
//   fsnap --list, --diff, --restore, --prune, --watch: see fsnap --help
//
// The driver: it reads the command line and runs the action it names; the
// exit status says whether everything succeeded.
#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "cli.hpp"
#include "files/tree.hpp"
#include "messages.hpp"
#include "platform/process.hpp"

namespace {

using namespace fsnap;
using Action = Command::Action;

int status(bool ok) { return ok ? 0 : 1; }

int run(const Command& command) {
    switch (command.action) {
        case Action::snapshot:
            return status(actions::snapshot(command));
        case Action::init:
            return status(actions::init());
        case Action::list:
            return status(actions::list(command));
        case Action::diff:
            return actions::diff(command);
        case Action::prune:
            return status(actions::prune(command));
        case Action::restore:
            return status(actions::restore(command));
        case Action::watch:
            return status(actions::watch(command));
        case Action::status:
            return actions::status(command);
        case Action::help:
            return status(actions::shown(helpText()));
        case Action::version:
            return status(actions::shown(versionLine(FSNAP_VERSION)));
        case Action::usageError:
            actions::report(command.error);
            return command.errorStatus;
    }
    return 1;
}

// Where the program expands wildcards itself (Windows), "fsnap *.txt"
// takes what a folder's walk would: not fsnap's own snapshot folders
// (_notes.txt), hidden entries or links.
bool wildcardTakes(const std::string& folder, std::string_view name) {
    return walkedAs(folder, name) != Walked::passedBy;
}

}  // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    return run(readCommandLine(platform::arguments(argc, argv, wildcardTakes)));
}
