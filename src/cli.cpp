// SPDX-License-Identifier: MIT
#include "cli.hpp"

#include <array>
#include <set>
#include <utility>

#include "messages.hpp"
#include "platform/platform.hpp"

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

class Reader {
public:
    explicit Reader(const std::vector<std::string>& args) : args_(args) {}

    Command read() {
        if (args_.size() == 2 && platform::asksForHelp(args_[1])) {
            command_.action = Action::help;
            return command_;
        }
        if (args_.size() > 1 && args_[1] == "init") {
            command_.action = Action::init;
            return command_;
        }
        std::size_t next = args_.empty() ? 0 : 1;
        while (next < args_.size()) {
            const std::string& word = args_[next];
            if (word == "--") {
                if (++next == args_.size()) return noNamesAfterDashes();
                break;
            }
            if (word.size() < 2 || word.compare(0, 2, "--") != 0) break;
            if (!readOption(next)) return command_;
        }
        command_.names.assign(args_.begin() + static_cast<std::ptrdiff_t>(next), args_.end());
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
        if (option == nullptr) return refuse("unknown option " + quoteName(word), {word});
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
                if (!policy)
                    return refuse("option " + quoteName(name) + ": " + quoteName(*value) +
                                      " is not a policy (terms such as 10, 24h, 30d, 8w, 12m, 10y, "
                                      "joined by commas)",
                                  words);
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
                                      " is not a number of seconds from 0.1 to 3600",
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
        for (const auto& word : words) hint += " " + quoteForShell(word);
        usage("fsnap: " + what + hint + "\n");
        return false;
    }

    Command usage(const std::string& line) {
        command_ = {};
        command_.action = Action::usageError;
        command_.error = line;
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

std::string helpText() { return std::string(usageText()) + std::string(platform::manualLine()); }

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
           "  --list            show each FILE's snapshots, oldest first:\n"
           "                    date, size in bytes, path; \"(same as now)\" marks\n"
           "                    those that hold the file's current bytes\n"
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
           "Options come before the first FILE; a value follows its option as the\n"
           "next word or after \"=\" (--keep=10,30d).\n"
           "\n"
           "Exit status: 0 when everything succeeded, 1 when anything failed (each\n"
           "failure is one line on standard error); --diff as above.\n"
           "\n";
}

}  // namespace fsnap
