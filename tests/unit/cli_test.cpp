// SPDX-License-Identifier: MIT
// Reading the command line: "init" first, then options wherever they stand
// until "--" (an action at most, its modifiers and their values) and names.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli.hpp"
#include "system_behaviour.hpp"
#include "test_zone.hpp"

namespace fsnap {
namespace {

using Args = std::vector<std::string>;
using Action = Command::Action;
using test::shownPath;

// Puts the program's name in front, because readCommandLine takes the first element for it and
// reads words from the second on. The tables can then list just what a user types after "fsnap".
// Cases whose result hangs on the clock or the time zone go through readAt instead.
Command read(const Args& words) {
    Args args{"fsnap"};
    args.insert(args.end(), words.begin(), words.end());
    return readCommandLine(args);
}

// Checks only the action and the names; the values of options have a test of their own. A value
// must not end up among the names: in "a --prune 3 b --dry-run" the 3 belongs to --prune, which
// leaves a and b.
TEST(CommandLine, ActionsAndNames) {
    // Each row gives the words, the action and the names expected from them. Names come back in
    // the order given and with their duplicates, as "a.txt b.txt a.txt" shows. Modifiers such as
    // --changed or --keep do not change the action, so those rows still expect snapshot.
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
        // Options stand anywhere before "--"; after it everything is a name.
        {{"a.txt", "init"}, Action::snapshot, {"a.txt", "init"}},
        {{"a.txt", "--list", "b.txt"}, Action::list, {"a.txt", "b.txt"}},
        {{"a.txt", "--", "--help", "--list", "--"}, Action::snapshot, {"a.txt", "--help", "--list", "--"}},
        {{"a", "--prune", "3", "b", "--dry-run"}, Action::prune, {"a", "b"}},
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
        {{"-", "--list"}, Action::list, {"-"}},
        {{"-", "--", "--list"}, Action::snapshot, {"-", "--list"}},
        // "-r" alone is --recursive; any other single-dash word, and "-r"
        // after "--", is a name.
        {{"-r", "--list", "d"}, Action::list, {"d"}},
        {{"-R", "-rf", "-recursive"}, Action::snapshot, {"-R", "-rf", "-recursive"}},
        {{"--list", "--", "-r"}, Action::list, {"-r"}},
        {{""}, Action::snapshot, {""}},
        {{"--list"}, Action::list, {}},
        {{"--list", "a", "b"}, Action::list, {"a", "b"}},
        {{"--diff"}, Action::diff, {}},
        // A name is kept with the system's separator (on Windows a '/' is
        // a backslash), after "--" too.
        {{"--diff", "a", "_a/67.03.05.14.07.09_a"}, Action::diff, {"a", shownPath("_a/67.03.05.14.07.09_a")}},
        {{"--restore", "_a/67.03.05.14.07.09_a"}, Action::restore, {shownPath("_a/67.03.05.14.07.09_a")}},
        {{"--list", "--", "docs/a.txt", "--x/y"},
         Action::list,
         {shownPath("docs/a.txt"), shownPath("--x/y")}},
        {{"--prune", "3", "a"}, Action::prune, {"a"}},
        {{"--prune=3,2d"}, Action::prune, {}},
        {{"--watch", "a"}, Action::watch, {"a"}},
        {{"--changed", "a"}, Action::snapshot, {"a"}},
        {{"--keep", "10", "a"}, Action::snapshot, {"a"}},
        {{"--changed", "--keep=5", "a"}, Action::snapshot, {"a"}},
        {{"--watch", "--settle", "0.2", "--keep=5", "a"}, Action::watch, {"a"}},
        {{"--dry-run", "--prune", "1"}, Action::prune, {}},
    };
    for (const auto& c : cases) {
        // The checks below do not stop the loop, so a failure has to say which row it belongs to.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Command command = read(c.args);
        // When a row is refused by mistake, the error text printed here tells why.
        EXPECT_EQ(command.action, c.action) << command.error;
        EXPECT_EQ(command.names, c.names);
    }
}

// A command line without even the program's name is no argument at all.
TEST(CommandLine, EmptyVectorMeansTheWatchList) {
    // Calls readCommandLine directly, since read() would put the program's name in. The result
    // must be the same as for "fsnap" alone: a snapshot with no names.
    const Command command = readCommandLine({});
    EXPECT_EQ(command.action, Action::snapshot);
    EXPECT_TRUE(command.names.empty());
}

// Follows the values into the fields of Command: policies, flags, patterns and the settle time.
// Both ways of writing a value are used, "--keep=10,24h" as one word and "--prune 2w" as two.
TEST(CommandLine, OptionValues) {
    const Command keep = read({"--changed", "--keep=10,24h", "a"});
    EXPECT_TRUE(keep.changed);
    // Stops the test when the policy is missing, because the next line dereferences it.
    ASSERT_TRUE(keep.keep.has_value());
    // The expected policy comes from parsePolicy itself, so this checks that the value reached it
    // whole, comma included, and not how a policy is parsed.
    EXPECT_EQ(*keep.keep, *parsePolicy("10,24h"));

    const Command prune = read({"a", "--prune", "2w", "b", "--dry-run"});
    EXPECT_EQ(prune.prune, *parsePolicy("2w"));
    EXPECT_TRUE(prune.dryRun);
    // The policy of --prune goes to a field of its own; keep stays empty, so that pruning on
    // request and a --keep beside a snapshot can be told apart.
    EXPECT_FALSE(prune.keep.has_value());
    EXPECT_FALSE(prune.recursive);

    // The option stands after both a name and another option here. --changed is no action, so that
    // round covers the taking of snapshots.
    for (const char* action : {"--list", "--diff", "--watch", "--changed"})
        EXPECT_TRUE(read({"notes", action, "--recursive"}).recursive) << action;
    EXPECT_TRUE(read({"-r", "notes"}).recursive);
    // After "--" the same word is a name, so the flag must stay off.
    EXPECT_FALSE(read({"--", "-r"}).recursive);

    // --exclude may be given again, each pattern kept in order.
    const Command excluding =
        read({"--exclude", "*.tmp", "notes", "--exclude=build/", "--no-ignore", "--list"});
    EXPECT_EQ(excluding.action, Action::list) << excluding.error;
    // One pattern was given as a separate word and one after "=", with the name "notes" between
    // them. Both must land in the same list, and "notes" must not.
    EXPECT_EQ(excluding.excludes, (std::vector<std::string>{"*.tmp", "build/"}));
    EXPECT_TRUE(excluding.noIgnore);
    EXPECT_FALSE(read({"notes"}).noIgnore);
    // Each entry is passed as a single word, which is why --prune carries its count after "=". A
    // plain "--prune" would take "--exclude" for its value or lack one. Only the absence of a
    // usage error is checked here.
    for (const char* action : {"--watch", "--prune=3", "--diff"})
        EXPECT_EQ(read({action, "--exclude", "x", "--no-ignore"}).action == Action::usageError, false)
            << action;

    // Seconds are typed as a decimal and kept as whole milliseconds: "1.25" gives 1250. The rows
    // include both ends of the range, 0.1 and 3600, and the upper end again with a fraction of
    // zero, which still counts as 3600.
    const struct {
        const char* seconds;
        unsigned milliseconds;
    } settles[] = {{"0.1", 100},   {"0.2", 200},        {"2", 2000},
                   {"1.25", 1250}, {"3600", 3'600'000}, {"3600.0", 3'600'000}};
    for (const auto& c : settles) {
        SCOPED_TRACE(c.seconds);
        const Command watch = read({"--watch", "--settle", c.seconds});
        EXPECT_EQ(watch.action, Action::watch) << watch.error;
        EXPECT_EQ(watch.settleMilliseconds, c.milliseconds);
    }
    // Without --settle the time is two seconds.
    EXPECT_EQ(read({"--watch"}).settleMilliseconds, 2000u);
}

// Every usage error is one line naming the word, with the way to snapshot a
// file of that name, and does nothing.
// The lines below quote the hint's words for a POSIX shell; on Windows the
// hint after "fsnap --" quotes them as cmd does (test::withShellQuotes).
using test::withShellQuotes;

// Compares whole messages to the last character, the line feed included, so a change of wording in
// the program has to be made here as well.
TEST(CommandLine, UsageErrors) {
    // Adjacent literals join into one string, so the breaks between them are not part of the
    // expected line. The hint quotes the words as they were typed: "--prune=0" is one word and
    // gives "a file of that name", while "--keep 5x" is two and gives "files of those names". Of
    // two actions the later one is blamed, as --restore is in "--list --restore". A modifier that
    // does not fit is blamed wherever the action stands, as --keep is in "--keep 3 --prune 2".
    const struct {
        Args args;
        const char* line;
    } cases[] = {
        // A misspelt option is answered with the one it is nearest to.
        {{"--lst", "a"},
         "fsnap: unknown option '--lst' (did you mean '--list'?); to snapshot a file of that name: fsnap -- "
         "'--lst'\n"},
        {{"a", "--dryrun", "--prune", "3"},
         "fsnap: unknown option '--dryrun' (did you mean '--dry-run'?); to snapshot a file of that name: "
         "fsnap "
         "-- '--dryrun'\n"},
        {{"--ver"},
         "fsnap: unknown option '--ver' (did you mean '--version'?); to snapshot a file of that name: fsnap "
         "-- "
         "'--ver'\n"},
        {{"--kep=3"},
         "fsnap: unknown option '--kep=3' (did you mean '--keep'?); to snapshot a file of that name: fsnap "
         "-- "
         "'--kep=3'\n"},
        {{"--d"}, "fsnap: unknown option '--d'; to snapshot a file of that name: fsnap -- '--d'\n"},
        {{"--frobnicate"},
         "fsnap: unknown option '--frobnicate'; to snapshot a file of that name: fsnap -- '--frobnicate'\n"},
        {{"---"}, "fsnap: unknown option '---'; to snapshot a file of that name: fsnap -- '---'\n"},
        {{"--Help"},
         "fsnap: unknown option '--Help' (did you mean '--help'?); to snapshot a file of that name: fsnap -- "
         "'--Help'\n"},
        {{"--help="},
         "fsnap: option '--help' takes no value; to snapshot a file of that name: fsnap -- '--help='\n"},
        {{"--list=x"},
         "fsnap: option '--list' takes no value; to snapshot a file of that name: fsnap -- '--list=x'\n"},
        {{"--keep"},
         "fsnap: option '--keep' needs a value; to snapshot a file of that name: fsnap -- '--keep'\n"},
        {{"--prune"},
         "fsnap: option '--prune' needs a value; to snapshot a file of that name: fsnap -- '--prune'\n"},
        // A bad value is answered with the form and range of a good one.
        {{"--keep", "5x", "a"},
         "fsnap: option '--keep': '5x' is not a policy (terms N, Nh, Nd, Nw, Nm or Ny joined by commas, each "
         "N "
         "from 1 to 1000000, and at most one size NKiB, NMiB, NGiB or NTiB, such as 10,24h,30d,500MiB); to "
         "snapshot files of those names: fsnap -- '--keep' "
         "'5x'\n"},
        {{"--prune=0"},
         "fsnap: option '--prune': '0' is not a policy: counts run from 1 (terms N, Nh, Nd, Nw, Nm or Ny "
         "joined "
         "by commas, each N from 1 to 1000000, and at most one size NKiB, NMiB, NGiB or NTiB, such as "
         "10,24h,30d,500MiB); to snapshot a file of that name: fsnap "
         "-- "
         "'--prune=0'\n"},
        {{"--keep", "3,0d"},
         "fsnap: option '--keep': '3,0d' is not a policy: counts run from 1 (terms N, Nh, Nd, Nw, Nm or Ny "
         "joined by commas, each N from 1 to 1000000, and at most one size NKiB, NMiB, NGiB or NTiB, such as "
         "10,24h,30d,500MiB); to snapshot files of those names: "
         "fsnap -- '--keep' '3,0d'\n"},
        {{"--prune", "1000001"},
         "fsnap: option '--prune': '1000001' is not a policy (terms N, Nh, Nd, Nw, Nm or Ny joined by "
         "commas, "
         "each N from 1 to 1000000, and at most one size NKiB, NMiB, NGiB or NTiB, such as "
         "10,24h,30d,500MiB); to snapshot files of those names: fsnap -- "
         "'--prune' "
         "'1000001'\n"},
        {{"--watch", "--settle", "0.05"},
         "fsnap: option '--settle': '0.05' is not a number of seconds from 0.1 to 3600 (such as 2 or 0.5); "
         "to "
         "snapshot files of those names: fsnap -- '--settle' '0.05'\n"},
        {{"--list", "--restore"},
         "fsnap: '--restore' cannot go with '--list': one action at a time; to snapshot a file of that name: "
         "fsnap -- '--restore'\n"},
        {{"--diff", "--prune", "2"},
         "fsnap: '--prune' cannot go with '--diff': one action at a time; to snapshot files of those names: "
         "fsnap -- '--prune' '2'\n"},
        {{"--help", "--version"},
         "fsnap: '--version' cannot go with '--help': one action at a time; to snapshot a file of that name: "
         "fsnap -- '--version'\n"},
        {{"--list", "--list"},
         "fsnap: option '--list' is given twice; to snapshot a file of that name: fsnap -- '--list'\n"},
        {{"--dry-run", "a"},
         "fsnap: '--dry-run' goes only with '--prune' or '--restore'; to snapshot a file of that name: fsnap "
         "-- "
         "'--dry-run'\n"},
        {{"--diff", "--keep", "3"},
         "fsnap: '--keep' goes only with taking snapshots or '--watch'; to snapshot files of those names: "
         "fsnap -- '--keep' '3'\n"},
        {{"--changed", "--list"},
         "fsnap: '--changed' goes only with taking snapshots or '--watch'; to snapshot a file of that name: "
         "fsnap -- '--changed'\n"},
        {{"--keep", "3", "--prune", "2"},
         "fsnap: '--keep' goes only with taking snapshots or '--watch'; to snapshot files of those names: "
         "fsnap -- '--keep' '3'\n"},
        {{"--settle", "1", "a"},
         "fsnap: '--settle' goes only with '--watch'; to snapshot files of those names: fsnap -- '--settle' "
         "'1'\n"},
        {{"--restore", "--recursive", "_a/69.01.01.00.00.00_a"},
         "fsnap: '--restore --recursive' needs '--at WHEN': a folder has no one snapshot to put back (see "
         "fsnap --help)\n"},
        {{"--help", "-r"},
         "fsnap: '--recursive' goes only with taking snapshots, '--list', '--diff', '--prune', '--watch', "
         "'--status' or '--restore --at'; to snapshot a file of that name: fsnap -- '-r'\n"},
        {{"--list", "-r", "--recursive"},
         "fsnap: option '--recursive' is given twice; to snapshot a file of that name: fsnap -- "
         "'--recursive'\n"},
        {{"--version", "--exclude", "*.o"},
         "fsnap: '--exclude' goes only with taking snapshots, '--list', '--diff', '--prune', '--watch', "
         "'--status' or '--restore --at'; to snapshot files of those names: fsnap -- '--exclude' '*.o'\n"},
        {{"--version", "--no-ignore"},
         "fsnap: '--no-ignore' goes only with taking snapshots, '--list', '--diff', '--prune', '--watch', "
         "'--status' or '--restore --at'; to snapshot a file of that name: fsnap -- '--no-ignore'\n"},
        {{"--no-ignore", "a", "--no-ignore"},
         "fsnap: option '--no-ignore' is given twice; to snapshot a file of that name: fsnap -- "
         "'--no-ignore'\n"},
        {{"a", "--exclude"},
         "fsnap: option '--exclude' needs a value; to snapshot a file of that name: fsnap -- '--exclude'\n"},
        {{"a", "--exclude="},
         "fsnap: option '--exclude': an empty pattern leaves nothing out (give a line of an ignore file, "
         "such as "
         "'*.tmp' or build/); to snapshot a file of that name: fsnap -- '--exclude='\n"},
        {{"--watch", "--dry-run"},
         "fsnap: '--dry-run' goes only with '--prune' or '--restore'; to snapshot a file of that name: fsnap "
         "-- "
         "'--dry-run'\n"},
        {{"--"}, "fsnap: nothing to snapshot: no file name after '--' (see fsnap --help)\n"},
        {{"a", "--"}, "fsnap: nothing to snapshot: no file name after '--' (see fsnap --help)\n"},
        {{"--list", "--"}, "fsnap: nothing to list: no file name after '--' (see fsnap --help)\n"},
        {{"--watch", "--"}, "fsnap: nothing to watch: no file name after '--' (see fsnap --help)\n"},
        {{"--diff", "--"}, "fsnap: nothing to compare: no file name after '--' (see fsnap --help)\n"},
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
        // The table is written with POSIX quotes; withShellQuotes turns the hint into the form
        // that the system running the test prints.
        EXPECT_EQ(command.error, withShellQuotes(c.line));
        // Names read before or after the bad word are dropped too, such as the "a" of "--lst a",
        // so a refused command line leaves no file to act on.
        EXPECT_TRUE(command.names.empty());
    }
}

// Every modifier against every action: the command line takes the pair
// exactly when the line that refuses the modifier names the action among
// those it goes with.
TEST(CommandLine, ModifierRefusalsNameWhatTheyGoWith) {
    // Each modifier comes with a valid value where it needs one, so that a bad value cannot be the
    // reason for a refusal. "1h" is a span back from now and therefore fits whatever the clock
    // says.
    const Args modifiers[] = {{"--changed"},   {"--keep", "3"}, {"--settle", "1"},    {"--dry-run"},
                              {"--recursive"}, {"--at", "1h"},  {"--exclude", "*.o"}, {"--no-ignore"}};
    // The name for --restore has no closing quote on purpose: messages write either '--restore' or
    // '--restore --at', and the open form is found in both. Eight modifiers against these nine
    // actions make 72 command lines.
    const struct {
        Args words;
        std::string named;  // how a refusal names the action
    } actions[] = {
        {{}, "taking snapshots"},      {{"--list"}, "'--list'"},        {{"--diff"}, "'--diff'"},
        {{"--restore"}, "'--restore"}, {{"--prune", "2"}, "'--prune'"}, {{"--watch"}, "'--watch'"},
        {{"--status"}, "'--status'"},  {{"--help"}, "'--help'"},        {{"--version"}, "'--version'"},
    };
    for (const auto& modifier : modifiers) {
        // No modifier goes with --help: its refusal names all the partners.
        Args alone{"--help"};
        alone.insert(alone.end(), modifier.begin(), modifier.end());
        const std::string refusal = read(alone).error;
        const std::size_t with = refusal.find(" goes only with ");
        // Has to stop the test: with npos as its start, the substr below would throw.
        ASSERT_NE(with, std::string::npos) << refusal;
        // Cuts the message at the semicolon, before the hint that quotes the typed words. For
        // --settle this leaves " goes only with '--watch'".
        const std::string partners = refusal.substr(with, refusal.find(';') - with);
        for (const auto& action : actions) {
            Args words = action.words;
            words.insert(words.end(), modifier.begin(), modifier.end());
            // --restore is refused without a name, so every line gets one.
            words.push_back("a");
            SCOPED_TRACE(testing::PrintToString(words));
            const Command command = read(words);
            // Only this one refusal counts. "--restore --recursive a" is still an error, as it
            // lacks --at, but its message says "needs" and the pair passes as taken.
            const bool taken = command.error.find(" goes only with ") == std::string::npos;
            // Both sides must agree. "--list --settle 1 a" is refused and '--list' is not among
            // the partners, so false meets false; "--watch --settle 1 a" is accepted and '--watch'
            // is named, so true meets true.
            EXPECT_EQ(taken, partners.find(action.named) != std::string::npos) << partners;
        }
    }
}

// A usage error exits 1, or 2 wherever --diff stands among the options, as
// diff says trouble; after "--" the word is a name and does not count.
TEST(CommandLine, UsageErrorStatus) {
    // The status depends on the whole option part and not on the word that is wrong. "a --lst
    // --diff" gives 2 although --diff comes after the error, and "--list --diff" and "--diff=x"
    // give 2 although --diff is itself the word refused.
    const struct {
        Args args;
        int status;
    } cases[] = {
        {{"--lst", "a"}, 1},
        {{"--diff", "--lst", "a"}, 2},
        {{"--diff", "--keep", "3", "a"}, 2},
        {{"a", "--lst", "--diff"}, 2},
        {{"--diff", "--"}, 2},
        {{"--lst", "--", "--diff"}, 1},
        {{"--list", "--diff"}, 2},
        {{"--diff=x"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Command command = read(c.args);
        // errorStatus is compared only for a line that was refused; a row that is accepted ends
        // the test here.
        ASSERT_EQ(command.action, Action::usageError);
        EXPECT_EQ(command.errorStatus, c.status);
    }
}

// --at against a fixed now, in UTC.
using test::utcReading;

// Like read(), but with now fixed at 1'800'000'000, which is 2027-01-15 08:00:00 UTC, and with
// times read as UTC. Spans and calendar times then give the same seconds on any machine and in any
// zone.
Command readAt(const Args& words) {
    Args args{"fsnap"};
    args.insert(args.end(), words.begin(), words.end());
    return readCommandLine(args, 1'800'000'000, utcReading);
}

TEST(CommandLine, AtAndStatus) {
    // A span is taken off now: "2h" gives now - 7200. The calendar time 06:00 on the same day lies
    // two hours before 08:00 and must give the same number. --diff may have two moments, kept here
    // as 1d and then 10s. "0s" is now itself, which does not count as the future. --status takes
    // no moment, so its list stays empty.
    const struct {
        Args args;
        Action action;
        std::vector<std::int64_t> at;
        bool recursive;
    } cases[] = {
        {{"--list", "--at", "2h", "a"}, Action::list, {1'800'000'000 - 7200}, false},
        {{"--at=2027-01-15 06:00", "--list", "-r", "d"}, Action::list, {1'800'000'000 - 7200}, true},
        {{"--diff", "--at", "1d", "--at", "10s"},
         Action::diff,
         {1'800'000'000 - 86400, 1'800'000'000 - 10},
         false},
        {{"--restore", "--at", "0s", "-r", "d", "--dry-run"}, Action::restore, {1'800'000'000}, true},
        {{"--restore", "--at", "0s", "f"}, Action::restore, {1'800'000'000}, false},
        {{"--status", "-r"}, Action::status, {}, true},
        {{"--status", "a", "b"}, Action::status, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Command command = readAt(c.args);
        EXPECT_EQ(command.action, c.action) << command.error;
        // Compares the whole list, so a moment too many fails as well as a wrong one.
        EXPECT_EQ(command.at, c.at);
        EXPECT_EQ(command.recursive, c.recursive);
    }
}

// A usage error with --at names the forms WHEN takes; with --diff or
// --status it exits 2, as diff says trouble.
TEST(CommandLine, AtUsageErrors) {
    // Shared by the messages about a bad or future time. It ends just before the quoted value, so
    // each row adds its own; the hint is in the plural because --at and its value are two words.
    const std::string forms =
        " (YYYY-MM-DD hh:mm[:ss], YYYY-MM-DD, hh:mm[:ss], a stamp YY.MM.DD.hh.mm.ss, or a span back from now "
        "such as 90s, 30min, 2h, 3d, 1w); to snapshot files of those names: fsnap -- '--at' ";
    // The number of moments allowed depends on the action: the second --at is one too many for
    // --list, the third for --diff, and the message quotes the value of the surplus one.
    // "2027-01-15 10:00:01" lies 2 hours and 1 second after the fixed now and is refused as
    // future. The last row has no --at at all, so its message points to the help instead of the
    // forms.
    const struct {
        Args args;
        std::string line;
        int status;
    } cases[] = {
        {{"--list", "--at", "soon"}, "fsnap: option '--at': 'soon' is not a time" + forms + "'soon'\n", 1},
        {{"--diff", "--at", "2h", "--at", "3x"},
         "fsnap: option '--at': '3x' is not a time" + forms + "'3x'\n",
         2},
        {{"--restore", "--at", "2027-01-15 10:00:01", "f"},
         "fsnap: option '--at': '2027-01-15 10:00:01' lies in the future" + forms + "'2027-01-15 10:00:01'\n",
         1},
        {{"--list", "--at", "2h", "--at", "1h"},
         "fsnap: option '--at' is given twice; to snapshot files of those names: fsnap -- '--at' '1h'\n",
         1},
        {{"--diff", "--at", "2h", "--at", "1h", "--at", "3h"},
         "fsnap: option '--at' is given twice; to snapshot files of those names: fsnap -- '--at' '3h'\n",
         2},
        {{"--at", "1h", "a"},
         "fsnap: '--at' goes only with '--list', '--diff' or '--restore'; to snapshot files of those names: "
         "fsnap -- '--at' '1h'\n",
         1},
        {{"--status", "--at", "1h"},
         "fsnap: '--at' goes only with '--list', '--diff' or '--restore'; to snapshot files of those names: "
         "fsnap -- '--at' '1h'\n",
         2},
        {{"--restore", "-r", "d"},
         "fsnap: '--restore --recursive' needs '--at WHEN': a folder has no one snapshot to put back (see "
         "fsnap --help)\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Needs the fixed clock of readAt: by the real one, the row with a future time would stop
        // being in the future one day.
        const Command command = readAt(c.args);
        EXPECT_EQ(command.action, Action::usageError);
        EXPECT_EQ(command.error, withShellQuotes(c.line));
        // The same mistake gives another status by action: "--at 1h" is refused with 1 when taking
        // snapshots and with 2 beside --status.
        EXPECT_EQ(command.errorStatus, c.status);
    }
}

// The values just outside the range are 0.09 and 3600.001. Others are forms that a general number
// parser such as strtod would accept, at least in part: "+1", "1e2", ".5", "5.", "2s" and " 1".
// The option takes plain digits, with a dot only between digits.
TEST(CommandLine, SettleSecondsAreChecked) {
    for (const char* bad :
         {"", "0", "0.09", "3600.001", "3601", "-1", "+1", "1e2", ".5", "5.", "1,5", "2s", " 1"}) {
        SCOPED_TRACE(bad);
        // Only the refusal is checked here; the wording for a bad --settle is compared in
        // UsageErrors.
        EXPECT_EQ(read({"--watch", "--settle", bad}).action, Action::usageError);
    }
}

}  // namespace
}  // namespace fsnap
