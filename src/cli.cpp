// SPDX-License-Identifier: MIT
#include "cli.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "messages.hpp"

namespace fsnap {
namespace {

using Action = Command::Action;

enum class Takes { nothing, policy, seconds };

struct Option {
    std::string_view word;
    Takes takes;
    // The action it chooses, or nothing for a modifier.
    std::optional<Action> action;
};

constexpr std::array<Option, 11> options{{
    {"--list", Takes::nothing, Action::list},
    {"--diff", Takes::nothing, Action::diff},
    {"--restore", Takes::nothing, Action::restore},
    {"--prune", Takes::policy, Action::prune},
    {"--watch", Takes::nothing, Action::watch},
    {"--help", Takes::nothing, Action::help},
    {"--version", Takes::nothing, Action::version},
    {"--changed", Takes::nothing, std::nullopt},
    {"--keep", Takes::policy, std::nullopt},
    {"--settle", Takes::seconds, std::nullopt},
    {"--dry-run", Takes::nothing, std::nullopt},
}};

const Option* findOption(std::string_view word) {
    for (const auto& option : options)
        if (option.word == word) return &option;
    return nullptr;
}

// Seconds written as digits with an optional fraction ("2", "0.2"), from
// 0.1 to 3600, in whole milliseconds; nothing for anything else.
std::optional<unsigned> parseSettle(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() || whole.size() > 4 || (point != std::string_view::npos && fraction.empty()))
        return std::nullopt;
    unsigned milliseconds = 0;
    for (const char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        milliseconds = milliseconds * 10 + static_cast<unsigned>(c - '0');
    }
    milliseconds *= 1000;
    unsigned scale = 100;
    for (const char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        milliseconds += static_cast<unsigned>(c - '0') * scale;
        scale /= 10;
    }
    if (milliseconds < 100 || milliseconds > 3'600'000) return std::nullopt;
    return milliseconds;
}

// Which actions a modifier goes with, for its message.
bool goesWith(std::string_view modifier, Action action) {
    if (modifier == "--changed" || modifier == "--keep")
        return action == Action::snapshot || action == Action::watch;
    if (modifier == "--settle") return action == Action::watch;
    return action == Action::prune;  // --dry-run
}

std::string_view partnersOf(std::string_view modifier) {
    if (modifier == "--changed" || modifier == "--keep") return "taking snapshots or '--watch'";
    if (modifier == "--settle") return "'--watch'";
    return "'--prune'";
}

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
        default:
            return "snapshot";
    }
}

// The number of one-byte edits (insert, remove, replace) that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option a misspelt word most likely meant: the only option it begins,
// or else the one fewest edits away, if that is at most two edits and no
// other is as near. Nothing when no option is near enough to say.
std::optional<std::string_view> nearestOption(std::string_view word) {
    if (word.size() > 2) {
        std::optional<std::string_view> begun;
        int count = 0;
        for (const auto& option : options)
            if (option.word.starts_with(word)) begun = option.word, ++count;
        if (count == 1) return begun;
    }
    std::optional<std::string_view> nearest;
    std::size_t best = 3;
    bool tie = false;
    for (const auto& option : options) {
        const std::size_t distance = editDistance(word, option.word);
        if (distance < best) {
            best = distance;
            nearest = option.word;
            tie = false;
        } else if (distance == best) {
            tie = true;
        }
    }
    if (tie) return std::nullopt;
    return nearest;
}

// Why a word that parsePolicy refused is not a policy: counts run from 1,
// so a count of zero is named as such; the form and range follow.
std::string policyProblem(std::string_view text) {
    std::string_view rest = text;
    bool zero = false;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view term = rest.substr(0, comma);
        if (!term.empty() && std::string_view("hdwmy").find(term.back()) != std::string_view::npos)
            term.remove_suffix(1);
        if (!term.empty() && term.find_first_not_of('0') == std::string_view::npos) zero = true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return quoteName(text) + " is not a policy" + (zero ? ": counts run from 1" : "") +
           " (terms N, Nh, Nd, Nw, Nm or Ny joined by commas, each N from 1 to 1000000, such as "
           "10,24h,30d)";
}

// Whether the words name --diff as an option, so that a usage error ends
// with diff's status for trouble.
bool asksForDiff(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "--diff" || args[i].starts_with("--diff=")) return true;
    return false;
}

class Reader {
public:
    explicit Reader(const std::vector<std::string>& args) : args_(args) {}

    Command read() {
        if (args_.size() > 1 && args_[1] == "init") {
            command_.action = Action::init;
            return command_;
        }
        std::size_t next = args_.empty() ? 0 : 1;
        while (next < args_.size()) {
            const std::string& word = args_[next];
            if (word == "--") {
                if (++next == args_.size()) return noNamesAfterDashes();
                command_.names.insert(command_.names.end(), args_.begin() + static_cast<std::ptrdiff_t>(next),
                                      args_.end());
                break;
            }
            if (word.size() > 2 && word.starts_with("--")) {
                if (!readOption(next)) return command_;
            } else {
                command_.names.push_back(word);
                ++next;
            }
        }
        return check();
    }

private:
    // Reads the option at next and moves past it (and its value); false
    // after a usage error.
    bool readOption(std::size_t& next) {
        const std::string& word = args_[next];
        const std::size_t equals = word.find('=');
        const std::string_view name = std::string_view(word).substr(0, equals);
        const Option* option = findOption(name);
        if (option == nullptr) {
            const auto nearest = nearestOption(name);
            return refuse("unknown option " + quoteName(word) +
                              (nearest ? " (did you mean " + quoteName(*nearest) + "?)" : std::string()),
                          {word});
        }
        std::vector<std::string> words{word};
        std::optional<std::string> value;
        if (equals != std::string::npos) value = word.substr(equals + 1);
        ++next;
        if (option->takes == Takes::nothing) {
            if (value) return refuse("option " + quoteName(name) + " takes no value", words);
        } else if (!value) {
            if (next == args_.size()) return refuse("option " + quoteName(name) + " needs a value", words);
            value = args_[next++];
            words.push_back(*value);
        }
        if (!seen_.insert(std::string(name)).second)
            return refuse("option " + quoteName(name) + " is given twice", words);
        if (option->action) {
            if (actionWord_) {
                return refuse(
                    quoteName(name) + " cannot go with " + quoteName(*actionWord_) + ": one action at a time",
                    words);
            }
            actionWord_ = std::string(name);
            command_.action = *option->action;
        } else {
            modifiers_.emplace_back(name, words);
        }
        return setValue(*option, name, value, words);
    }

    bool setValue(const Option& option, std::string_view name, const std::optional<std::string>& value,
                  const std::vector<std::string>& words) {
        switch (option.takes) {
            case Takes::nothing:
                if (name == "--changed") command_.changed = true;
                if (name == "--dry-run") command_.dryRun = true;
                return true;
            case Takes::policy: {
                const auto policy = parsePolicy(*value);
                if (!policy) return refuse("option " + quoteName(name) + ": " + policyProblem(*value), words);
                if (name == "--prune")
                    command_.prune = *policy;
                else
                    command_.keep = *policy;
                return true;
            }
            case Takes::seconds: {
                const auto milliseconds = parseSettle(*value);
                if (!milliseconds)
                    return refuse("option " + quoteName(name) + ": " + quoteName(*value) +
                                      " is not a number of seconds from 0.1 to 3600 (such as 2 or 0.5)",
                                  words);
                command_.settleMilliseconds = *milliseconds;
                return true;
            }
        }
        return false;
    }

    // The modifiers against the action, and the names it needs.
    Command check() {
        for (const auto& [modifier, words] : modifiers_)
            if (!goesWith(modifier, command_.action)) {
                refuse(quoteName(modifier) + " goes only with " + std::string(partnersOf(modifier)), words);
                return command_;
            }
        if (command_.action == Action::restore && command_.names.empty()) {
            return usage(
                "fsnap: nothing to restore: '--restore' needs the snapshots to put back (see fsnap "
                "--help)\n");
        }
        return command_;
    }

    Command noNamesAfterDashes() {
        return usage("fsnap: nothing to " + std::string(verbOf(command_.action)) +
                     ": no file name after '--' (see fsnap --help)\n");
    }

    // A usage error that names the words and says how to snapshot files of
    // those names.
    bool refuse(const std::string& what, const std::vector<std::string>& words) {
        std::string hint = words.size() == 1 ? "; to snapshot a file of that name: fsnap --"
                                             : "; to snapshot files of those names: fsnap --";
        for (const auto& word : words) hint += " " + quoteName(word);
        usage("fsnap: " + what + hint + "\n");
        return false;
    }

    Command usage(const std::string& line) {
        command_ = {};
        command_.action = Action::usageError;
        command_.error = line;
        command_.errorStatus = asksForDiff(args_) ? 2 : 1;
        return command_;
    }

    const std::vector<std::string>& args_;
    Command command_;
    std::optional<std::string> actionWord_;
    std::set<std::string> seen_;
    std::vector<std::pair<std::string, std::vector<std::string>>> modifiers_;
};

}  // namespace

Command readCommandLine(const std::vector<std::string>& args) { return Reader(args).read(); }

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
           "  --prune POLICY    remove the snapshots POLICY does not keep; take none\n"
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
           "  --dry-run         --prune: print what would be removed; remove nothing\n"
           "  --                end the options: every word after it is a FILE\n"
           "\n"
           "POLICY is a comma-separated list of terms, each keeping snapshots: N (the\n"
           "N newest), Nh, Nd, Nw, Nm, Ny (the newest of each of the last N hours,\n"
           "days, weeks, months, years that hold one). The newest snapshot is always\n"
           "kept. Example: --keep 10,24h,30d,12m,10y\n"
           "\n"
           "A snapshot's time is the moment its stamp names; every action orders\n"
           "snapshots and picks the newest by it.\n"
           "\n"
           "Options may stand anywhere, before or after FILEs; a value follows its\n"
           "option as the next word or after \"=\" (--keep=10,30d). Every word is read\n"
           "before anything is done. After \"--\" every word is a FILE.\n"
           "\n"
           "Exit status: 0 when everything succeeded, 1 when anything failed (each\n"
           "failure is one line on standard error); --diff as above, 2 also for a\n"
           "usage error.\n"
           "\n"
           "See fsnap(1) for more.\n";
}

}  // namespace fsnap
