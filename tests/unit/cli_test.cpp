// SPDX-License-Identifier: MIT
// Reading the command line: "init" first, then leading options (an action at
// most, its modifiers and their values) and the names after them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli.hpp"

namespace fsnap {
namespace {

using Args = std::vector<std::string>;
using Action = Command::Action;

Command read(const Args& words) {
    Args args{"fsnap"};
    args.insert(args.end(), words.begin(), words.end());
    return readCommandLine(args);
}

TEST(CommandLine, ActionsAndNames) {
    const struct {
        Args args;  // without the program's name
        Action action;
        Args names;
    } cases[] = {
        {{}, Action::snapshot, {}},
        {{"init"}, Action::init, {}},
        {{"init", "a.txt"}, Action::init, {}},  // further arguments ignored
        {{"--help"}, Action::help, {}},
        {{"--version"}, Action::version, {}},
        {{"a.txt"}, Action::snapshot, {"a.txt"}},
        {{"a.txt", "b.txt", "a.txt"}, Action::snapshot, {"a.txt", "b.txt", "a.txt"}},
        // After the first name everything is a name.
        {{"a.txt", "init"}, Action::snapshot, {"a.txt", "init"}},
        {{"a.txt", "--help", "--list", "--"}, Action::snapshot, {"a.txt", "--help", "--list", "--"}},
        {{"--", "init"}, Action::snapshot, {"init"}},
        {{"--", "--list", "--version"}, Action::snapshot, {"--list", "--version"}},
        {{"--", "--"}, Action::snapshot, {"--"}},
        {{"--", ""}, Action::snapshot, {""}},
        {{"--list", "--", "--prune"}, Action::list, {"--prune"}},
        // Only the exact word "init", and only first, is the mode word.
        {{"INIT"}, Action::snapshot, {"INIT"}},
        {{"init "}, Action::snapshot, {"init "}},
        {{"--list", "init"}, Action::list, {"init"}},
        // A single dash is a name.
        {{"-h"}, Action::snapshot, {"-h"}},
        {{"-"}, Action::snapshot, {"-"}},
        {{"-", "--list"}, Action::snapshot, {"-", "--list"}},
        {{""}, Action::snapshot, {""}},
        {{"--list"}, Action::list, {}},
        {{"--list", "a", "b"}, Action::list, {"a", "b"}},
        {{"--restore", "_a/67.03.05.14.07.09_a"}, Action::restore, {"_a/67.03.05.14.07.09_a"}},
        {{"--prune", "3", "a"}, Action::prune, {"a"}},
        {{"--prune=3,2d"}, Action::prune, {}},
        {{"--changed", "a"}, Action::snapshot, {"a"}},
        {{"--keep", "10", "a"}, Action::snapshot, {"a"}},
        {{"--changed", "--keep=5", "a"}, Action::snapshot, {"a"}},
        {{"--dry-run", "--prune", "1"}, Action::prune, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Command command = read(c.args);
        EXPECT_EQ(command.action, c.action) << command.error;
        EXPECT_EQ(command.names, c.names);
    }
}

// A command line without even the program's name is no argument at all.
TEST(CommandLine, EmptyVectorMeansTheWatchList) {
    const Command command = readCommandLine({});
    EXPECT_EQ(command.action, Action::snapshot);
    EXPECT_TRUE(command.names.empty());
}

TEST(CommandLine, OptionValues) {
    const Command keep = read({"--changed", "--keep=10,24h", "a"});
    EXPECT_TRUE(keep.changed);
    ASSERT_TRUE(keep.keep.has_value());
    EXPECT_EQ(*keep.keep, *parsePolicy("10,24h"));

    const Command prune = read({"--prune", "2w", "--dry-run"});
    EXPECT_EQ(prune.prune, *parsePolicy("2w"));
    EXPECT_TRUE(prune.dryRun);
    EXPECT_FALSE(prune.keep.has_value());
}

// Every usage error is one line naming the word, with the way to snapshot a
// file of that name, and does nothing.
TEST(CommandLine, UsageErrors) {
    const struct {
        Args args;
        const char* line;
    } cases[] = {
        {{"--lst", "a"},
         "fsnap: unknown option '--lst'; to snapshot a file of that name: fsnap -- '--lst'\n"},
        {{"---"}, "fsnap: unknown option '---'; to snapshot a file of that name: fsnap -- '---'\n"},
        {{"--Help"}, "fsnap: unknown option '--Help'; to snapshot a file of that name: fsnap -- '--Help'\n"},
        {{"--help="},
         "fsnap: option '--help' takes no value; to snapshot a file of that name: fsnap -- '--help='\n"},
        {{"--list=x"},
         "fsnap: option '--list' takes no value; to snapshot a file of that name: fsnap -- '--list=x'\n"},
        {{"--keep"},
         "fsnap: option '--keep' needs a value; to snapshot a file of that name: fsnap -- '--keep'\n"},
        {{"--prune"},
         "fsnap: option '--prune' needs a value; to snapshot a file of that name: fsnap -- '--prune'\n"},
        {{"--keep", "5x", "a"},
         "fsnap: option '--keep': '5x' is not a policy (terms such as 10, 24h, 30d, 8w, 12m, 10y, joined by "
         "commas); to snapshot files of those names: fsnap -- '--keep' '5x'\n"},
        {{"--prune=0"},
         "fsnap: option '--prune': '0' is not a policy (terms such as 10, 24h, 30d, 8w, 12m, 10y, joined by "
         "commas); to snapshot a file of that name: fsnap -- '--prune=0'\n"},
        {{"--list", "--restore"},
         "fsnap: '--restore' cannot go with '--list': one action at a time; to snapshot a file of that name: "
         "fsnap -- '--restore'\n"},
        {{"--help", "--version"},
         "fsnap: '--version' cannot go with '--help': one action at a time; to snapshot a file of that name: "
         "fsnap -- '--version'\n"},
        {{"--list", "--list"},
         "fsnap: option '--list' is given twice; to snapshot a file of that name: fsnap -- '--list'\n"},
        {{"--dry-run", "a"},
         "fsnap: '--dry-run' goes only with '--prune'; to snapshot a file of that name: fsnap -- "
         "'--dry-run'\n"},
        {{"--changed", "--list"},
         "fsnap: '--changed' goes only with taking snapshots; to snapshot a file of that name: fsnap -- "
         "'--changed'\n"},
        {{"--keep", "3", "--prune", "2"},
         "fsnap: '--keep' goes only with taking snapshots; to snapshot files of those names: fsnap -- "
         "'--keep' '3'\n"},
        {{"--"}, "fsnap: nothing to snapshot: no file name after '--' (see fsnap --help)\n"},
        {{"--list", "--"}, "fsnap: nothing to list: no file name after '--' (see fsnap --help)\n"},
        {{"--restore"},
         "fsnap: nothing to restore: '--restore' needs the snapshots to put back (see fsnap --help)\n"},
        // A control character in the word is shown escaped.
        {{"--\x1b[31m"},
         "fsnap: unknown option '--\\x1B[31m'; to snapshot a file of that name: fsnap -- '--\\x1B[31m'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Command command = read(c.args);
        EXPECT_EQ(command.action, Action::usageError);
        EXPECT_EQ(command.error, c.line);
        EXPECT_TRUE(command.names.empty());
    }
}

}  // namespace
}  // namespace fsnap
