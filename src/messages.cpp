// SPDX-License-Identifier: MIT
// Every text fsnap writes for the user.
#include "messages.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "files/errors.hpp"
#include "files/snapshot.hpp"
#include "files/target.hpp"
#include "files/watchlist.hpp"
#include "files/when.hpp"
#include "platform/clock.hpp"
#include "platform/error_text.hpp"
#include "platform/names.hpp"
#include "platform/output.hpp"
#include "platform/process.hpp"
#include "platform/utf.hpp"

namespace fsnap {
namespace {

// Characters that take no room and show nothing, or that change the
// direction or the line of the text around them.
bool isInvisible(char32_t c) {
    // Both ends of each range belong to it. The right-to-left override U+202E, for example, falls
    // in the second range; left raw, it could make a name show its letters in another order than
    // they are stored.
    return c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

// Covers the controls below the space, DEL, and the C1 block from 0x80 to 0x9F. Tab and line feed
// count too, so a name holding a line feed cannot split a message into two lines.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Works on bytes, not characters, so a character of several bytes becomes several escapes: U+202E,
// stored as E2 80 AE, is written \xE2\x80\xAE.
void appendEscaped(std::string& out, std::string_view bytes) {
    static constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    for (const char b : bytes) {
        // char may be signed. Without this cast a byte from 0x80 up could be negative, and the
        // shift below would give an index outside the table.
        const auto value = static_cast<std::uint8_t>(b);
        out += "\\x";
        out += hex[value >> 4];
        out += hex[value & 0x0Fu];
    }
}

// The name with every byte that could drive the terminal or hide what the
// name is written as \xNN: the one rule for error lines and for names on a
// terminal.
std::string escapedName(std::string_view name) {
    std::string out;
    while (!name.empty()) {
        char32_t c = 0;
        const std::size_t length = platform::decodeUtf8(name, c);
        // A length of 0 means that the front of name does not decode as UTF-8. One byte is escaped
        // and decoding starts again at the next, so the loop always moves on and valid text after
        // a bad byte still shows as text.
        if (length == 0) {
            appendEscaped(out, name.substr(0, 1));
            name.remove_prefix(1);
            continue;
        }
        // The original bytes are copied, not encoded anew from c, so a name without special
        // characters comes out byte for byte as it went in.
        if (isControl(c) || isInvisible(c))
            appendEscaped(out, name.substr(0, length));
        else
            out.append(name.substr(0, length));
        name.remove_prefix(length);
    }
    return out;
}

// A name on standard output: escaped as quoteName escapes it when the
// output goes to a terminal, and as it is for a file or a pipe, so that a
// script reads the exact name.
std::string outputName(std::string_view name) {
    // Asked once, at the first call, and kept for the rest of the run, so the lines of one run do
    // not mix the two forms.
    static const bool terminal = platform::isTerminal(platform::Stream::output);
    return terminal ? escapedName(name) : std::string(name);
}

}  // namespace

// The result holds at least the two quotes, even for an empty name; quoteForShell relies on that
// when it replaces the first and last character.
std::string quoteName(std::string_view name) { return "'" + escapedName(name) + "'"; }

std::string quoteForShell(std::string_view word) {
    // Takes over quoteName's escaping and changes only the outer pair of quotes to the kind this
    // system's shell uses.
    std::string quoted = quoteName(word);
    quoted.front() = quoted.back() = platform::shellQuote();
    return quoted;
}

namespace {

// fsnap's words for its own failures.
std::string ownReasonText(Error error) {
    // The switch has no default, so a compiler can warn when a new Error has no words here. The
    // number comes from a cast in reasonText; one that matches no enumerator reaches the fallback
    // after the switch.
    switch (error) {
        case Error::lineTooLong:
            // The number is taken from the constant that readLines enforces, so the message
            // follows when the limit changes.
            return "line longer than " + std::to_string(maxLineLength) + " bytes";
        case Error::isFolder:
            return "is a folder, not a file";
        case Error::isFifo:
            return "is a FIFO (named pipe), not a file";
        case Error::isDevice:
            return "is a device, not a file";
        case Error::isSocket:
            return "is a socket, not a file";
        case Error::notRegularFile:
            return "is not a regular file";
        case Error::deviceName:
            return "is a device name, not a file";
        case Error::noFileName:
            return "names a folder, not a file";
        case Error::nameTooLong:
            return "the snapshot's name (the stamp and '_' added) would be too long for the file system";
        case Error::changedWhileCopying:
            return "changed while being copied";
        case Error::stampsTaken:
            return "older snapshots hold the snapshot names of the next seconds";
        case Error::notSnapshot:
            return "not a snapshot (a file YY.MM.DD.hh.mm.ss_NAME in a folder _NAME)";
        case Error::noSnapshots:
            return "has no snapshots";
        case Error::changedSinceKept:
            return "kept changing while it was being restored";
        case Error::snapshotFolderIsLink:
            return "its snapshot folder is a link";
        case Error::snapshotFolderNotFolder:
            return "its snapshot folder is not a folder";
    }
    return "unknown error";
}

}  // namespace

std::string reasonText(const std::error_code& reason) {
    // The category must be checked before the value is used: the system's errors have numbers of
    // their own, and one of them could equal an Error's number while meaning something else.
    if (reason.category() == errorCategory()) return ownReasonText(static_cast<Error>(reason.value()));
    // A few system causes get plainer words than the system's own text. All others go on to that
    // text below.
    switch (platform::causeOf(reason)) {
        case platform::Cause::openElsewhere:
            return "the file is open in another program";
        case platform::Cause::lockedPart:
            return "another program has locked a part of the file";
        case platform::Cause::readOnly:
            return "the file is read-only (clear its read-only attribute)";
        case platform::Cause::other:
            break;
    }
    std::string text = platform::errorText(reason);
    // Falls back to the bare number, so that a message never ends at its colon with no reason
    // after it.
    if (text.empty()) text = "system error " + std::to_string(reason.value());
    return text;
}

// what is inserted as it stands, so callers pass names through quoteName first. For example,
// "cannot list 'a'" with Error::noSnapshots gives "fsnap: cannot list 'a': has no snapshots". The
// line ends in exactly one line feed, and callers that add words at its end insert them just
// before that character.
std::string messageLine(std::string_view what, const std::error_code& reason) {
    std::string line = "fsnap: ";
    line.append(what);
    line += ": ";
    line += reasonText(reason);
    line += "\n";
    return line;
}

namespace {

// Whether reason refuses a snapshot folder for what it is.
bool refusesFolder(const std::error_code& reason) {
    // These two reasons get a line of their own because their general text says "its snapshot
    // folder" without naming it; refusedFolderLine puts the folder's name in.
    return reason == Error::snapshotFolderIsLink || reason == Error::snapshotFolderNotFolder;
}

// The line "fsnap: what: its snapshot folder 'F' is a link" (or is not a
// folder), for a reason that refuses the snapshot folder.
std::string refusedFolderLine(std::string_view what, std::string_view folder, const std::error_code& reason) {
    std::string line = "fsnap: ";
    line.append(what);
    line += ": its snapshot folder " + quoteName(folder);
    // Any reason other than the link is worded as "not a folder", so this function may be called
    // only after refusesFolder has said yes.
    line += reason == Error::snapshotFolderIsLink ? " is a link\n" : " is not a folder\n";
    return line;
}

// A message line about a FILE the user named: a folder there, however it
// is spelt ("src", "src/", ".", ".."), is told that --recursive takes the
// files in it.
std::string fileMessageLine(std::string_view what, const std::error_code& reason) {
    std::string line = messageLine(what, reason);
    // Both reasons can mean a folder: isFolder when the name led to one, noFileName when the
    // spelling itself, such as "src/", has no file name in it. The hint goes in before the closing
    // line feed, at size - 1, so the message stays one line.
    if (reason == Error::isFolder || reason == Error::noFileName)
        line.insert(line.size() - 1, " (--recursive takes the files in it)");
    return line;
}

// What failed when the snapshot of name failed, for the start of its line.
std::string failedSnapshotPart(std::string_view name, const SnapshotTarget& target,
                               const SnapshotFailure& failure) {
    using Side = SnapshotFailure::Side;
    // fsnap's own reasons (not a file, changed, names) say what went wrong
    // without help; the system's reasons need the side they came from.
    const bool ownReason = failure.error.category() == errorCategory();
    // Picks the words by the side that failed. A source failure for fsnap's own reason leaves the
    // switch and gets the general start: a FIFO gives "cannot snapshot 'p'", followed by what it
    // is, while a refused permission gives "cannot read 'p'".
    switch (failure.side) {
        case Side::source:
            if (ownReason) break;
            return "cannot read " + quoteName(name);
        case Side::folder:
            return "cannot make snapshot folder " + quoteName(target.folder);
        case Side::history:
            return "cannot read snapshot folder " + quoteName(target.folder);
        case Side::write:
            return "cannot write snapshot of " + quoteName(name) + " into " + quoteName(target.folder);
        case Side::other:
            break;
    }
    return "cannot snapshot " + quoteName(name);
}

// The second line, when an unfinished snapshot stayed behind; else nothing.
std::string leftoverLine(std::string_view name, const SnapshotTarget& target,
                         const SnapshotFailure& failure) {
    // Gives an empty string when nothing was left behind, so callers can append the result without
    // asking first.
    if (!failure.leftover) return {};
    return messageLine(
        "cannot remove the unfinished snapshot of " + quoteName(name) + " from " + quoteName(target.folder),
        failure.leftover);
}

}  // namespace

std::string snapshotFailureLine(std::string_view name, const SnapshotTarget& target,
                                const SnapshotFailure& failure) {
    // Tested before the general wording, which would say "cannot make snapshot folder" or the like
    // and then repeat the folder in its reason.
    if (refusesFolder(failure.error))
        return refusedFolderLine("cannot snapshot " + quoteName(name), target.folder, failure.error);
    // The result is one line, or two when an unfinished snapshot could not be removed either; each
    // has its own reason.
    return fileMessageLine(failedSnapshotPart(name, target, failure), failure.error) +
           leftoverLine(name, target, failure);
}

std::string refusedNameLine(Refused action, std::string_view name, const std::error_code& reason) {
    // The snapshot wording is the starting value and the other actions replace it. A new Refused
    // value needs a case below, or its message would speak of a snapshot.
    const char* verb = "cannot snapshot ";
    switch (action) {
        case Refused::snapshot:
            break;
        case Refused::list:
            verb = "cannot list ";
            break;
        case Refused::prune:
            verb = "cannot prune ";
            break;
        case Refused::watch:
            verb = "cannot watch ";
            break;
    }
    // An empty name spells no folder either.
    if (name.empty()) return messageLine(verb + quoteName(name), reason);
    // Goes through fileMessageLine, so that a folder given without --recursive is told about that
    // option whichever of the actions refused it.
    return fileMessageLine(verb + quoteName(name), reason);
}

std::string restoreFailureLine(std::string_view argument, const SnapshotArgument& snapshot,
                               const RestoreFailure& failure) {
    using Step = RestoreFailure::Step;
    // Each line starts with the restore that did not happen; the step that
    // failed follows where the reason alone would not tell it.
    const std::string restoring = "cannot restore " + quoteName(argument);
    // Built ahead of the switch because two steps share it: file, when fsnap itself refuses the
    // target, and write.
    const std::string onto = restoring + " onto " + quoteName(snapshot.file);
    // Steps with a return add the detail that their reason lacks. notSnapshot leaves the switch,
    // since its reason already explains the whole failure.
    switch (failure.step) {
        case Step::notSnapshot:
            break;
        case Step::history:
            return messageLine(
                restoring + ": cannot read snapshot folder " + quoteName(snapshot.target.folder),
                failure.error);
        // The error's category decides between the two wordings: "cannot restore 'S' onto 'F': is
        // a folder, not a file" for fsnap's own reason, and "cannot restore 'S': cannot read 'F':
        // ..." for the system's.
        case Step::file:
            // The file's own kind (a folder, a FIFO) is why nothing goes
            // onto it; the system's reasons come from reading it.
            if (failure.error.category() == errorCategory()) return messageLine(onto, failure.error);
            return messageLine(restoring + ": cannot read " + quoteName(snapshot.file), failure.error);
        case Step::compare:
            return messageLine(restoring + ": cannot compare it with " + quoteName(snapshot.file),
                               failure.error);
        // The reason for this step is in failure.kept, not failure.error, because keeping the
        // present contents is itself a snapshot of the file. It is worded by the same functions as
        // any failed snapshot and may likewise add a second line about a leftover.
        case Step::keep:
            return messageLine(
                       restoring + ": " + failedSnapshotPart(snapshot.file, snapshot.target, failure.kept),
                       failure.kept.error) +
                   leftoverLine(snapshot.file, snapshot.target, failure.kept);
        case Step::write:
            return messageLine(onto, failure.error);
    }
    return messageLine(restoring, failure.error);
}

namespace {

using Action = Command::Action;

// The actions a modifier goes with (goesWith), for the line that says it
// goes with nothing else.
std::string partnersOf(std::string_view modifier) {
    // The order here is the order in which the actions appear in the message. An action missing
    // from this table would never be named as a partner, even where goesWith allows it, and the
    // array's size has to grow with each entry.
    static constexpr std::array<std::pair<Action, std::string_view>, 7> named{{
        {Action::snapshot, "taking snapshots"},
        {Action::list, "'--list'"},
        {Action::diff, "'--diff'"},
        {Action::prune, "'--prune'"},
        {Action::watch, "'--watch'"},
        {Action::status, "'--status'"},
        {Action::restore, "'--restore'"},
    }};
    std::vector<std::string_view> partners;
    // The pairs come from goesWith, so the message follows the rule in force. Restore is the
    // special case: a modifier that changes a folder's walk is listed as going with '--restore
    // --at', because --restore takes folders only together with --at.
    for (const auto& [action, name] : named)
        if (goesWith(modifier, action))
            partners.push_back(action == Action::restore && changesWalk(modifier) ? "'--restore --at'"
                                                                                  : name);
    std::string text;
    for (std::size_t i = 0; i < partners.size(); ++i) {
        // Commas separate the names except before the last, which gets "or": A, B and C become "A,
        // B or C", two become "A or B", and a single one stands alone.
        if (i > 0) text += i + 1 == partners.size() ? " or " : ", ";
        text += partners[i];
    }
    return text;
}

// The verbs fit after "nothing to", as noNamesAfterDashesLine uses them. Actions without a case of
// their own, such as init or help, read as "snapshot".
std::string_view verbOf(Action action) {
    switch (action) {
        case Action::list:
            return "list";
        case Action::diff:
            return "compare";
        case Action::restore:
            return "restore";
        case Action::prune:
            return "prune";
        case Action::watch:
            return "watch";
        case Action::status:
            return "check";
        default:
            return "snapshot";
    }
}

// What other holds depends on the problem: a suggested option for unknownOption (empty when there
// is none), the second action for twoActions, and the value as typed for the policy, seconds and
// time problems. The remaining problems do not use it. The text has neither the "fsnap: " start
// nor a line feed; usageErrorLine adds both.
std::string usageProblemText(UsageProblem problem, std::string_view option, std::string_view other) {
    switch (problem) {
        case UsageProblem::unknownOption:
            return "unknown option " + quoteName(option) +
                   (other.empty() ? std::string() : " (did you mean " + quoteName(other) + "?)");
        case UsageProblem::takesNoValue:
            return "option " + quoteName(option) + " takes no value";
        case UsageProblem::needsValue:
            return "option " + quoteName(option) + " needs a value";
        case UsageProblem::givenTwice:
            return "option " + quoteName(option) + " is given twice";
        case UsageProblem::twoActions:
            return quoteName(option) + " cannot go with " + quoteName(other) + ": one action at a time";
        // Two problems share one sentence, so the explanation of the terms is written once. A
        // count of 0 gets ": counts run from 1" in between, and the rest is the same.
        case UsageProblem::notPolicy:
        case UsageProblem::zeroCount:
            return "option " + quoteName(option) + ": " + quoteName(other) + " is not a policy" +
                   (problem == UsageProblem::zeroCount ? ": counts run from 1" : "") +
                   " (terms N, Nh, Nd, Nw, Nm or Ny joined by commas, each N from 1 to 1000000, and at most "
                   "one size NKiB, NMiB, NGiB or NTiB, such as 10,24h,30d,500MiB)";
        // The limits are spelled out here and again in usageText. Both must change together with
        // the check of the value.
        case UsageProblem::notSeconds:
            return "option " + quoteName(option) + ": " + quoteName(other) +
                   " is not a number of seconds from 0.1 to 3600 (such as 2 or 0.5)";
        // Both problems list the forms that readWhen takes. A form added or dropped there has to
        // be changed here and in usageText as well.
        case UsageProblem::notWhen:
        case UsageProblem::futureWhen:
            return "option " + quoteName(option) + ": " + quoteName(other) +
                   (problem == UsageProblem::futureWhen ? " lies in the future" : " is not a time") +
                   " (YYYY-MM-DD hh:mm[:ss], YYYY-MM-DD, hh:mm[:ss], a stamp YY.MM.DD.hh.mm.ss, or a span "
                   "back from now such as 90s, 30min, 2h, 3d, 1w)";
        case UsageProblem::notPattern:
            return "option " + quoteName(option) +
                   ": an empty pattern leaves nothing out (give a line of an ignore file, such as '*.tmp' or "
                   "build/)";
        // Leaves the switch for the closing sentence, which gets the permitted actions from
        // partnersOf.
        case UsageProblem::wrongModifier:
            break;
    }
    return quoteName(option) + " goes only with " + partnersOf(option);
}

// "YYYY-MM-DD hh:mm:ss" of a local reading.
std::string localDate(const platform::LocalTime& local) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day,
                  local.hour, local.minute, local.second);
    return text;
}

}  // namespace

std::string usageErrorLine(UsageProblem problem, std::string_view option, std::string_view other,
                           const std::vector<std::string>& words) {
    // After "--" every word is a file name, so the hint shows how to snapshot files whose names
    // look like options. One word "--x" gives "; to snapshot a file of that name: fsnap -- '--x'",
    // with the quotes of this system's shell.
    std::string hint = words.size() == 1 ? "; to snapshot a file of that name: fsnap --"
                                         : "; to snapshot files of those names: fsnap --";
    // The words are quoted for the shell and not with quoteName, because this part of the line is
    // a command to type.
    for (const auto& word : words) hint += " " + quoteForShell(word);
    return "fsnap: " + usageProblemText(problem, option, other) + hint + "\n";
}

std::string restoreFolderWithoutAtLine() {
    return "fsnap: '--restore --recursive' needs '--at WHEN': a folder has no one snapshot to put back (see "
           "fsnap --help)\n";
}

std::string noFileMatchesLine(std::string_view pattern) {
    return "fsnap: no file matches " + quoteName(pattern) + "\n";
}

std::string optionsStartWithDashesLine(std::string_view option) {
    return "fsnap: options start with --: did you mean " + quoteName(option) + "?\n";
}

std::string nothingToRestoreLine() {
    return "fsnap: nothing to restore: '--restore' needs the snapshots to put back (see fsnap --help)\n";
}

// The action was understood but "--" had nothing after it. For --diff this reads "fsnap: nothing
// to compare: no file name after '--'", followed by the pointer to the help.
std::string noNamesAfterDashesLine(Command::Action action) {
    return "fsnap: nothing to " + std::string(verbOf(action)) +
           ": no file name after '--' (see fsnap --help)\n";
}

// The view points at a string literal, so it stays valid for the whole run. The text stops after
// an empty line and names no manual, because helpText adds that sentence for the system at hand.
// Limits and forms given here, such as 0.1 to 3600 seconds or the policy terms, are repeated in
// usageProblemText and must agree with it.
std::string_view usageText() {
    return "Usage: fsnap [OPTION...] [--] [FILE...]\n"
           "       fsnap init\n"
           "\n"
           "Without an action, fsnap snapshots each FILE: DIR/FILE goes to\n"
           "DIR/_FILE/YY.MM.DD.hh.mm.ss_FILE beside it, stamped with the local time and\n"
           "the year counted 543 ahead. Without FILE, it works on every file named in\n"
           "the watch list \"._\" (one name per line, relative to the current\n"
           "directory) and prints \"N NAME\" for each entry before its snapshot.\n"
           "\"fsnap init\" creates the watch list here (or empties it).\n"
           "\n"
           "Actions (at most one):\n"
           "  --list            show each FILE's snapshots, oldest first by their\n"
           "                    stamps: date, size in bytes, path; \"(same as now)\"\n"
           "                    marks those that hold the file's current bytes\n"
           "  --diff            compare each FILE with its newest snapshot, or a\n"
           "                    SNAPSHOT with its FILE, as a unified diff; exit\n"
           "                    status 0 same, 1 different, 2 trouble\n"
           "  --restore SNAPSHOT...\n"
           "                    put each snapshot back in place of its file, after\n"
           "                    keeping what the file holds now in a snapshot\n"
           "  --restore --at WHEN FILE...\n"
           "                    put each FILE (with -r, each file of a folder) back\n"
           "                    to its snapshot at WHEN, the same way; a deleted file\n"
           "                    comes back, nothing is deleted\n"
           "  --prune POLICY    remove the snapshots POLICY does not keep; take none\n"
           "  --status          print \"M PATH\" for each FILE changed since its newest\n"
           "                    snapshot, \"? PATH\" for one never snapshotted, \"D PATH\"\n"
           "                    for a deleted file's history; exit status as --diff\n"
           "  --watch           keep running until interrupted; snapshot each FILE\n"
           "                    that changed once a save of it has settled, and\n"
           "                    print each snapshot's path (--changed is implied)\n"
           "  --help            print this text\n"
           "  --version         print fsnap's version\n"
           "\n"
           "Modifiers:\n"
           "  --changed         take a snapshot only when FILE differs from its newest\n"
           "                    snapshot (always so with --watch)\n"
           "  --keep POLICY     after each FILE's snapshot, remove what POLICY does not\n"
           "                    keep (with taking snapshots or --watch)\n"
           "  --settle SECONDS  --watch: how long a file must stay quiet after a save\n"
           "                    before its snapshot (0.1 to 3600, default 2)\n"
           "  --dry-run         --prune: print what would be removed; --restore: print\n"
           "                    what would be put back; change nothing\n"
           "  --at WHEN         --list, --diff, --restore: each file's snapshot at WHEN\n"
           "                    (its newest not after WHEN) instead of its newest;\n"
           "                    --diff --at WHEN1 --at WHEN2 compares the two\n"
           "  -r, --recursive   a FILE that is a folder stands for every file under it\n"
           "                    (--restore only with --at); a watch-list line ending\n"
           "                    in \"/\" always does. Hidden entries, snapshot folders\n"
           "                    and links inside it are passed by, and so is what the\n"
           "                    ignore files leave out (see below)\n"
           "  --exclude PATTERN leave out what PATTERN matches in each folder walked,\n"
           "                    as a line of a .fsnapignore at its top (repeatable)\n"
           "  --no-ignore       read no ignore file or CACHEDIR.TAG and take editors'\n"
           "                    backups (name~, #name#) too; --exclude still applies\n"
           "  --                end the options: every word after it is a FILE\n"
           "\n"
           "POLICY is a comma-separated list of terms, each keeping snapshots: N (the\n"
           "N newest), Nh, Nd, Nw, Nm, Ny (the newest of each of the last N hours,\n"
           "days, weeks, months, years that hold one). The newest snapshot is always\n"
           "kept. Example: --keep 10,24h,30d,12m,10y\n"
           "One term may be a size, NKiB, NMiB, NGiB or NTiB: the oldest of the\n"
           "snapshots kept go until the rest add up to at most that (with --prune -r,\n"
           "across every history under the folder). Example: --keep 20,30d,500MiB\n"
           "\n"
           "WHEN is a local date and time YYYY-MM-DD hh:mm[:ss] (or with T between),\n"
           "a date YYYY-MM-DD (the end of that day), a time of day hh:mm[:ss] (the\n"
           "latest not after now), a stamp YY.MM.DD.hh.mm.ss, or a span back from now:\n"
           "Ns, Nmin, Nh, Nd or Nw (90min, 2h, 3d).\n"
           "\n"
           "A folder's walk leaves out what its ignore files exclude, read as git\n"
           "reads them: .gitignore and .fsnapignore in it and below it (.fsnapignore\n"
           "wins), and in a git work tree those of the folders above it up to the\n"
           "top and .git/info/exclude; folders holding a CACHEDIR.TAG; and editors'\n"
           "backups. A FILE named directly is always taken; --no-ignore takes all.\n"
           "\n"
           "A snapshot's time is the moment its stamp names; every action orders\n"
           "snapshots and picks the newest by it.\n"
           "\n"
           "Options may stand anywhere, before or after FILEs; a value follows its\n"
           "option as the next word or after \"=\" (--keep=10,30d). Every word is read\n"
           "before anything is done. After \"--\" every word is a FILE.\n"
           "\n"
           "Exit status: 0 when everything succeeded, 1 when anything failed (each\n"
           "failure is one line on standard error); --diff and --status as above, 2\n"
           "also for a usage error.\n"
           "\n";
}

// The usage text's only slashes are its paths' separators, which are this
// system's own (DIR\FILE on Windows).
std::string helpText() {
    // A copy is needed because the text behind the view is constant and the next step changes
    // characters in place.
    std::string text(usageText());
    std::replace(text.begin(), text.end(), '/', platform::separator());
    // The closing sentence is added after the separators were replaced, so it is printed exactly
    // as written here; the folder named for the installed program already has its backslashes.
    switch (platform::manual()) {
        case platform::Manual::manPage:
            break;
        case platform::Manual::readmeBeside:
            return text +
                   "See README.txt beside fsnap.exe for more (the installer puts both\n"
                   "in %LOCALAPPDATA%\\Programs\\fsnap).\n";
    }
    return text + "See fsnap(1) for more.\n";
}

std::string versionLine(std::string_view version) { return "fsnap " + std::string(version) + "\n"; }

std::string outputFailureLine(const std::error_code& reason) {
    return messageLine("cannot write to standard output", reason);
}

// Used for a list the command reads and, through watchFailureLine, for one that --watch reads, so
// both report the failure in the same words.
std::string watchListReadLine(std::string_view path, const std::error_code& reason) {
    return messageLine("cannot read watch list " + quoteName(path), reason);
}

std::string watchListWriteLine(std::string_view path, const std::error_code& reason) {
    return messageLine("cannot write watch list " + quoteName(path), reason);
}

std::string folderReadLine(std::string_view folder, const std::error_code& reason) {
    return messageLine("cannot read folder " + quoteName(folder), reason);
}

std::string ignoreFileReadLine(std::string_view path, const std::error_code& reason) {
    return messageLine("cannot read ignore file " + quoteName(path) + " (its rules are not applied)", reason);
}

// These lines go to standard output, so the name passes through outputName: a script that reads
// them from a pipe gets the exact bytes, while a terminal gets the escapes.
std::string progressLine(std::size_t index, std::string_view name) {
    return std::to_string(index) + " " + outputName(name) + "\n";
}

std::string snapshotMadeLine(std::string_view path) { return outputName(path) + "\n"; }

// Gives text without a closing line feed, unlike the functions here that return lines; ending or
// overwriting it is up to the caller.
std::string runProgressText(std::size_t done, std::size_t total, std::uint64_t bytes) {
    std::string text = "fsnap: " + std::to_string(done) + " of " + std::to_string(total) + " files";
    // A run that copies nothing (a prune) shows no bytes.
    if (bytes == 0) return text;
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    // Stays in this form below 1024 bytes, where the loop does not run.
    std::string size = std::to_string(bytes) + " bytes";
    // One decimal in the largest unit that leaves a whole part of at least 1.
    for (std::size_t unit = 0; unit < 4 && bytes >= (std::uint64_t{1} << (10 * (unit + 1))); ++unit) {
        // Counts in tenths of the unit and cuts off instead of rounding: 2047 bytes are 20470 >>
        // 10 = 19 tenths, "1.9 KiB". Each pass replaces the text of the one before, so 1,572,864
        // bytes are first "1536.0 KiB" and then 15 tenths of the next unit, "1.5 MiB".
        const std::uint64_t tenths = bytes * 10 >> (10 * (unit + 1));
        size = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
    }
    return text + ", " + size;
}

// Gives two texts at once: the snapshots removed are returned, and the problems are appended to
// failures. That string is not cleared first, so one string can collect the failures of several
// histories.
std::string prunedLines(const SnapshotTarget& target, const PruneResult& result, bool dryRun,
                        std::string& failures) {
    // The paths as --list shows them.
    const std::string verb = dryRun ? "would remove " : "removed ";
    std::string out;
    // A snapshot that could not be removed gives a line in failures and none in the result, so the
    // result names just those that went, or would go in a dry run. Failures use quoteName, while
    // the result uses outputName and stays exact in a pipe.
    for (const auto& pruned : result.removed) {
        if (pruned.error)
            failures += messageLine("cannot remove snapshot " + quoteName(pruned.path), pruned.error);
        else
            out += verb + outputName(pruned.path) + "\n";
    }
    // A failed sync is reported besides the removals, not in their place: the lines saying what
    // was removed are still returned.
    if (result.sync)
        failures += messageLine("cannot sync snapshot folder " + quoteName(target.folder), result.sync);
    return out;
}

std::string snapshotFolderLine(const SnapshotTarget& target, const std::error_code& reason,
                               std::string_view verb, std::string_view name) {
    // The line that names the refused folder begins with the file it belongs to. Without a name
    // there is nothing to begin with, so the general line about reading the folder is used.
    if (refusesFolder(reason) && !name.empty())
        return refusedFolderLine("cannot " + std::string(verb) + " " + quoteName(name), target.folder,
                                 reason);
    return messageLine("cannot read snapshot folder " + quoteName(target.folder), reason);
}

std::string nothingToPruneLine(std::string_view name, const std::error_code& reason) {
    return fileMessageLine("cannot prune " + quoteName(name), reason);
}

std::string historyLines(const std::vector<ListedSnapshot>& snapshots) {
    // Sizes right-aligned to the widest in this file's list, so that the
    // paths line up.
    std::size_t width = 0;
    // A first pass over the whole list, needed because the first line already has to know the
    // widest size. With sizes 5 and 1200 the width is 4, and the 5 gets three spaces before it.
    for (const auto& snapshot : snapshots) width = std::max(width, std::to_string(snapshot.info.size).size());
    std::string out;
    for (const auto& snapshot : snapshots) {
        out += localDate(snapshot.taken);
        out += "  ";
        const std::string size = std::to_string(snapshot.info.size);
        // width is the maximum over this same list, so the subtraction cannot go below zero.
        out.append(width - size.size(), ' ');
        out += size;
        out += "  ";
        out += outputName(snapshot.info.path);
        // The mark comes after the path, at the end of the line, so it does not disturb the
        // columns.
        if (snapshot.sameAsNow) out += "  (same as now)";
        out += "\n";
    }
    return out;
}

std::string historyLineAt(const ListedSnapshot& snapshot, bool deleted) {
    // Builds the line through historyLines so that both lists have one format. With a single entry
    // the width is that entry's own, so its size gets no padding.
    std::string line = historyLines({snapshot});
    if (deleted) line.insert(line.size() - 1, "  (deleted)");
    return line;
}

std::string notInHistoryLine(std::string_view name, std::int64_t moment, bool leftAlone) {
    // momentText is called without a reading here and in onlyAtLine, so the moment is shown in the
    // system's local time.
    return std::string(name) + ": not in the history at " + momentText(moment) +
           (leftAlone ? "; left as it is\n" : "\n");
}

std::string onlyAtLine(std::string_view name, std::int64_t moment) {
    return "Only in " + momentText(moment) + ": " + std::string(name) + "\n";
}

std::string onlyNowLine(std::string_view name) { return "Only now: " + std::string(name) + "\n"; }

std::string diffAtFailureLine(std::string_view name, const std::error_code& reason) {
    return fileMessageLine("cannot compare " + quoteName(name), reason);
}

std::string wouldRestoreLine(std::string_view name, std::string_view snapshot) {
    return "would restore " + std::string(name) + " from " + std::string(snapshot) + "\n";
}

std::string restoreAtFailureLine(std::string_view name, const std::error_code& reason) {
    return fileMessageLine("cannot restore " + quoteName(name), reason);
}

std::string statusLine(StatusOutcome::Kind kind, std::string_view name) {
    // Any kind other than changed and untracked comes out as "D ", so a new kind needs its own
    // branch. The letters are the ones the usage text explains, and scripts may depend on them.
    const char* letter = kind == StatusOutcome::Kind::changed     ? "M "
                         : kind == StatusOutcome::Kind::untracked ? "? "
                                                                  : "D ";
    return letter + std::string(name) + "\n";
}

std::string statusFailureLine(std::string_view name, const std::error_code& reason) {
    return fileMessageLine("cannot check " + quoteName(name), reason);
}

std::string historyHeading(std::string_view name, bool deleted) {
    // The colon ends the name and the lines of its history follow. A deleted file still has a
    // history to show, so it gets a heading too, with the mark after the colon.
    return outputName(name) + (deleted ? ": (deleted)\n" : ":\n");
}

std::string listFailureLines(std::string_view name, const ListOutcome& outcome) {
    // A refused name or an unreadable snapshot folder is reported alone, ahead of everything else.
    // Only past these two can several lines add up, and the result is empty when nothing failed.
    if (outcome.refused) return refusedNameLine(Refused::list, name, outcome.refused);
    if (outcome.folderError) return snapshotFolderLine(outcome.target, outcome.folderError, "list", name);
    std::string lines;
    // The outcome depends on whether snapshots were found. With none, the file's error is the
    // whole answer. With some, a missing file is no failure, since its history can still be
    // listed, and any other error becomes one line before those about comparing.
    if (outcome.fileError) {
        // A file that is gone still has its history; a name with neither
        // names nothing.
        if (outcome.found == 0) return fileMessageLine("cannot list " + quoteName(name), outcome.fileError);
        if (outcome.fileError != std::errc::no_such_file_or_directory)
            lines += fileMessageLine("cannot read " + quoteName(name), outcome.fileError);
    }
    // Each snapshot that could not be compared gets a line of its own, so one unreadable snapshot
    // does not hide the trouble with another.
    for (const auto& snapshot : outcome.snapshots)
        if (snapshot.compareError)
            lines +=
                messageLine("cannot compare " + quoteName(name) + " with " + quoteName(snapshot.info.path),
                            snapshot.compareError);
    return lines;
}

std::string binaryDiffLine(std::string_view oldLabel, std::string_view newLabel) {
    return "Binary files " + std::string(oldLabel) + " and " + std::string(newLabel) + " differ\n";
}

std::string diffText(const DiffOutcome& outcome) {
    // For binary contents one sentence with the two labels takes the place of the diff, and
    // outcome.text is not used.
    return outcome.binary ? binaryDiffLine(outcome.snapshot, outcome.label) : outcome.text;
}

std::string diffFailureLine(const DiffOutcome& outcome) {
    using Side = DiffFailure::Side;
    const DiffFailure& failure = outcome.failure;
    // The side tells which name belongs in the message: the file for name, history and file, and
    // the snapshot folder for folder. The snapshot's own failure leaves the switch for the line at
    // the end.
    switch (failure.side) {
        case Side::name:
        case Side::history:
            return fileMessageLine("cannot compare " + quoteName(outcome.file), failure.error);
        case Side::file:
            return fileMessageLine("cannot read " + quoteName(outcome.file), failure.error);
        case Side::folder:
            // A folder refused for what it is gets the line that names both the file and the
            // folder; the other reasons come from reading the folder and need only the folder's
            // name.
            if (refusesFolder(failure.error))
                return refusedFolderLine("cannot compare " + quoteName(outcome.file), outcome.folder,
                                         failure.error);
            return messageLine("cannot read snapshot folder " + quoteName(outcome.folder), failure.error);
        case Side::snapshot:
            break;
    }
    return messageLine("cannot read " + quoteName(outcome.snapshot), failure.error);
}

std::string restoredLine(const RestoreOutcome& outcome) {
    using Before = RestoreOutcome::Before;
    const std::string file = outputName(outcome.argument.file);
    const std::string snapshot = outputName(outcome.snapshot);
    // Returns before outcome.before is looked at: when the file already holds the snapshot's bytes
    // nothing was replaced, so there is no earlier content to tell about.
    if (outcome.kind == RestoreOutcome::Kind::unchanged)
        return file + " already holds " + snapshot + "; nothing changed\n";
    std::string line = "restored " + file + " from " + snapshot + "; ";
    // The second half tells the user where the replaced contents can be found. keptIn is used in
    // the two cases where a snapshot holds them; a file that did not exist had nothing to keep.
    switch (outcome.before) {
        case Before::keptNow:
            line += "what it held is kept in " + outputName(outcome.keptIn);
            break;
        case Before::keptAlready:
            line += "what it held was already kept in " + outputName(outcome.keptIn);
            break;
        case Before::absent:
            line += "it did not exist";
            break;
    }
    return line + "\n";
}

std::string watchFailureLine(const WatchFailure& failure) {
    using Kind = WatchFailure::Kind;
    // Which fields of failure are used depends on its kind. name is the watched file for refused
    // and cannotWatch, the list's path for cannotReadList and the folder at the top for
    // watchLimit; count and setting are used by watchLimit alone.
    switch (failure.kind) {
        case Kind::refused:
            return refusedNameLine(Refused::watch, failure.name, failure.error);
        case Kind::cannotWatch:
            return messageLine(
                "cannot watch folder " + quoteName(failure.folder) + " for " + quoteName(failure.name),
                failure.error);
        case Kind::cannotReadList:
            return watchListReadLine(failure.name, failure.error);
        case Kind::cannotReadFolder:
            return folderReadLine(failure.folder, failure.error);
        // For this kind, folder holds the path of the ignore file itself, and it is shown as such.
        case Kind::cannotReadIgnoreFile:
            return ignoreFileReadLine(failure.folder, failure.error);
        // One line covers all the folders that could not be watched, with their number in place of
        // their names: "1 folder" or "12 folders". The setting to raise comes with the failure
        // because it belongs to the system, and the end of the line makes clear that watching goes
        // on for the rest.
        case Kind::watchLimit:
            return "fsnap: cannot watch " + std::to_string(failure.count) + " folder" +
                   (failure.count == 1 ? "" : "s") + " under " + quoteName(failure.name) +
                   ": the system's limit of watches is reached (raise " + failure.setting +
                   "); the others are watched\n";
        // Concerns the waiting as a whole and not one file or folder, so the line after the switch
        // names neither.
        case Kind::cannotWait:
            break;
    }
    return messageLine("cannot wait for changes", failure.error);
}

}  // namespace fsnap
