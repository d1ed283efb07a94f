// SPDX-License-Identifier: MIT
// Every text fsnap writes for the user: the lines on standard error
// ("fsnap: <what>: <reason>", one line each), the usage text, and the lines
// the actions print on standard output. A name in a line for standard
// output is written as quoteName escapes it (without the quotes) when
// standard output is a terminal, and as it is otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli.hpp"
#include "files/diff.hpp"
#include "files/list.hpp"
#include "files/naming.hpp"
#include "files/prune.hpp"
#include "files/restore.hpp"
#include "files/restore_at.hpp"
#include "files/snapshot.hpp"
#include "files/status.hpp"
#include "files/target.hpp"
#include "files/watch.hpp"

namespace fsnap {

// A name as a message shows it: in single quotes, with every byte that
// could drive the terminal or hide what the name is written as \xNN. Those
// are control characters (C0, DEL and C1), bytes that are not well-formed
// UTF-8, and invisible marks: U+00AD, U+061C, U+180E, U+200B-U+200F,
// U+2028-U+202E, U+2060-U+2069, U+FEFF and U+FFF9-U+FFFB.
std::string quoteName(std::string_view name);

// A word as quoteName shows it, between the quotes this system's shell
// takes, for a command the user may type: 'a b' for a POSIX shell, "a b"
// for cmd.
std::string quoteForShell(std::string_view word);

// What a message line says of a failure's reason: fsnap's own words for
// its own codes (Error) and for a cause the system's words would hide
// (platform::causeOf), the system's words for the rest.
std::string reasonText(const std::error_code& reason);

// One complete message line: "fsnap: what: reason" and LF.
std::string messageLine(std::string_view what, const std::error_code& reason);

// The line reporting that the snapshot of name (as it was given) failed,
// naming the side that failed: reading the file, making its snapshot
// folder, or writing the snapshot into that folder; followed by a second
// line when the unfinished snapshot could not be removed again.
std::string snapshotFailureLine(std::string_view name, const SnapshotTarget& target,
                                const SnapshotFailure& failure);

// The action a line about a refused name says could not be done.
enum class Refused { snapshot, list, prune, watch };

// The line reporting that the action cannot be done on name at all (it
// names no file), before anything was opened: "cannot snapshot", "cannot
// list", ... A name that spells a folder gets the --recursive hint.
std::string refusedNameLine(Refused action, std::string_view name, const std::error_code& reason);

// The line reporting that the restore of the snapshot given as argument
// failed, naming the step that failed; followed by a second line when the
// unfinished snapshot of what the file holds could not be removed again.
std::string restoreFailureLine(std::string_view argument, const SnapshotArgument& snapshot,
                               const RestoreFailure& failure);

// What is wrong with a command line, for usageErrorLine.
enum class UsageProblem {
    unknownOption,  // option: the word as given; other: the option nearest it, or empty
    takesNoValue,   // option: its name
    needsValue,     // option: its name
    givenTwice,     // option: its name
    twoActions,     // option: the second action; other: the first
    notPolicy,      // option: its name; other: the value
    zeroCount,      // option: its name; other: the value, a policy with a count of 0
    notSeconds,     // option: its name; other: the value
    notPattern,     // option: its name; other: the value, an empty pattern
    wrongModifier,  // option: the modifier, which goes not with the action
    notWhen,        // option: its name; other: the value, which no form of WHEN reads
    futureWhen,     // option: its name; other: the value, a moment after now
};

// The usage error line for a problem with option, naming the words it
// concerns and saying how to snapshot files of those names.
std::string usageErrorLine(UsageProblem problem, std::string_view option, std::string_view other,
                           const std::vector<std::string>& words);

// The usage error line for --restore --recursive without --at.
std::string restoreFolderWithoutAtLine();

// The line for a wildcard (Windows expands them itself) that matched no file.
std::string noFileMatchesLine(std::string_view pattern);

// The usage error line for an option written with '/' ("/list"), which
// names no file, and the option it most likely means.
std::string optionsStartWithDashesLine(std::string_view option);

// The usage error line for --restore without a snapshot.
std::string nothingToRestoreLine();

// The usage error line for a "--" that no name follows, for the action.
std::string noNamesAfterDashesLine(Command::Action action);

// The usage text: --help without its last line.
std::string_view usageText();

// The whole of --help: the usage text, with this system's separator in its
// paths, and where the manual is on this system.
std::string helpText();

// The line --version prints for the version.
std::string versionLine(std::string_view version);

// The line that reports that standard output cannot be written.
std::string outputFailureLine(const std::error_code& reason);

// The lines that report that the watch list at path cannot be read or
// written.
std::string watchListReadLine(std::string_view path, const std::error_code& reason);
std::string watchListWriteLine(std::string_view path, const std::error_code& reason);

// The line reporting that a folder under a tree cannot be read.
std::string folderReadLine(std::string_view folder, const std::error_code& reason);

// The line that reports an ignore file a walk could not read.
std::string ignoreFileReadLine(std::string_view path, const std::error_code& reason);

// The progress line of watch-list entry number index, before its snapshot.
std::string progressLine(std::size_t index, std::string_view name);

// The text of the progress line shown on a terminal while a run works
// through many files: how many of all are done, and the bytes copied so far
// (none shown when none were).
std::string runProgressText(std::size_t done, std::size_t total, std::uint64_t bytes);

// The line --watch prints for a snapshot it made.
std::string snapshotMadeLine(std::string_view path);

// What a prune of target printed: "removed PATH" for each snapshot that went
// (in a dry run "would remove PATH"), all in one text; the failures (a
// snapshot that could not be removed, the folder that could not be synced)
// are appended to failures.
std::string prunedLines(const SnapshotTarget& target, const PruneResult& result, bool dryRun,
                        std::string& failures);

// The line reporting that target's snapshot folder cannot be read; one that
// is refused for what it is (a link, not a folder) is named in the reason of
// a line about the file name, as given, that the action (verb) could not
// work on: "cannot prune 't/a.txt': its snapshot folder 't/_a.txt' is a link".
std::string snapshotFolderLine(const SnapshotTarget& target, const std::error_code& reason,
                               std::string_view verb = "read", std::string_view name = {});

// The line reporting that name has neither snapshots nor a file to prune.
std::string nothingToPruneLine(std::string_view name, const std::error_code& reason);

// The lines --list prints for a file's snapshots: the local date and time,
// size, path, and "(same as now)" on those that hold the file's bytes.
std::string historyLines(const std::vector<ListedSnapshot>& snapshots);

// The line --list --at prints for a file's snapshot at a moment: as
// historyLines, with "(deleted)" when the file is gone.
std::string historyLineAt(const ListedSnapshot& snapshot, bool deleted);

// The line for a file with no snapshot at moment: "PATH: not in the history
// at YYYY-MM-DD hh:mm:ss", and "; left as it is" for a restore.
std::string notInHistoryLine(std::string_view name, std::int64_t moment, bool leftAlone);

// The heading --list prints before a file's snapshots: "PATH:", or
// "PATH: (deleted)" for the history of a file that is gone.
std::string historyHeading(std::string_view name, bool deleted);

// The failure lines of the listing of name: empty when nothing failed.
std::string listFailureLines(std::string_view name, const ListOutcome& outcome);

// The line --diff prints instead of a diff when two different files are
// binary: "Binary files OLD and NEW differ", with its LF.
std::string binaryDiffLine(std::string_view oldLabel, std::string_view newLabel);

// What --diff prints for a comparison that found a difference: the unified
// diff, or for binary files the line that says they differ.
std::string diffText(const DiffOutcome& outcome);

// The line reporting a comparison that failed, naming what could not be
// read.
std::string diffFailureLine(const DiffOutcome& outcome);

// The line reporting a restore that did not fail: what the file holds now
// and where what it held is kept.
std::string restoredLine(const RestoreOutcome& outcome);

// The line --status prints for a file that is not protected: "M PATH",
// "? PATH" or "D PATH".
std::string statusLine(StatusOutcome::Kind kind, std::string_view name);

// The line reporting that name's protection could not be checked.
std::string statusFailureLine(std::string_view name, const std::error_code& reason);

// The lines --diff --at prints for a file only in one of the two sides:
// "Only in YYYY-MM-DD hh:mm:ss: PATH" for one at a moment, "Only now: PATH"
// for one with no snapshot at the moment.
std::string onlyAtLine(std::string_view name, std::int64_t moment);
std::string onlyNowLine(std::string_view name);

// The line reporting that name could not be compared as it was: it names
// no file, or its history cannot be read.
std::string diffAtFailureLine(std::string_view name, const std::error_code& reason);

// The line a dry run of --restore --at prints for a file it would put back.
std::string wouldRestoreLine(std::string_view name, std::string_view snapshot);

// The line reporting that name could not be put back as it was: it names
// no file, or its history cannot be read.
std::string restoreAtFailureLine(std::string_view name, const std::error_code& reason);

// The line reporting a watch failure.
std::string watchFailureLine(const WatchFailure& failure);

}  // namespace fsnap
