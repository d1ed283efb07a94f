// SPDX-License-Identifier: MIT
// Reading the command line: the mode word and options count only as the
// first argument; everything else is a name.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli.hpp"

namespace fsnap {
namespace {

using Args = std::vector<std::string>;
using Mode = Command::Mode;

TEST(CommandLine, FirstArgumentDecidesTheMode) {
    const struct {
        Args args;  // without the program's name
        Mode mode;
        Args names;
    } cases[] = {
        {{}, Mode::watchList, {}},
        {{"init"}, Mode::init, {}},
        {{"init", "a.txt"}, Mode::init, {}},  // further arguments ignored
        {{"--help"}, Mode::help, {}},
        {{"--help", "a.txt"}, Mode::help, {}},
        {{"--version"}, Mode::version, {}},
        {{"--"}, Mode::noNames, {}},
        {{"a.txt"}, Mode::names, {"a.txt"}},
        {{"a.txt", "b.txt", "a.txt"}, Mode::names, {"a.txt", "b.txt", "a.txt"}},
        {{"a.txt", "init"}, Mode::names, {"a.txt", "init"}},
        {{"a.txt", "--help", "--"}, Mode::names, {"a.txt", "--help", "--"}},
        {{"--", "init"}, Mode::names, {"init"}},
        {{"--", "--help", "--version"}, Mode::names, {"--help", "--version"}},
        {{"--", "--"}, Mode::names, {"--"}},
        {{"--", ""}, Mode::names, {""}},
        // Only the exact words are modes or options.
        {{"INIT"}, Mode::names, {"INIT"}},
        {{"init "}, Mode::names, {"init "}},
        {{"-h"}, Mode::names, {"-h"}},
        {{"--Help"}, Mode::names, {"--Help"}},
        {{"--help="}, Mode::names, {"--help="}},
        {{"-"}, Mode::names, {"-"}},
        {{"---"}, Mode::names, {"---"}},
        {{""}, Mode::names, {""}},
    };
    for (const auto& c : cases) {
        Args args{"fsnap"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Command command = readCommandLine(args);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.names, c.names);
    }
}

// A command line without even the program's name is no argument at all.
TEST(CommandLine, EmptyVectorMeansTheWatchList) {
    const Command command = readCommandLine({});
    EXPECT_EQ(command.mode, Mode::watchList);
    EXPECT_TRUE(command.names.empty());
}

}  // namespace
}  // namespace fsnap
