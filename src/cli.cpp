// SPDX-License-Identifier: MIT
// Reading the command line into what fsnap is to do; the lines that report a
// wrong one are written in messages.cpp.
#include "cli.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>

#include "files/when.hpp"
#include "messages.hpp"
#include "platform/clock.hpp"
#include "platform/names.hpp"
#include "platform/process.hpp"

namespace fsnap {
namespace {

using Action = Command::Action;

enum class Takes { nothing, policy, seconds, when, pattern };

// The actions of a modifier's set.
constexpr std::uint32_t actionsOf(std::initializer_list<Action> actions) {
    std::uint32_t set = 0;
    for (const Action action : actions) set |= std::uint32_t{1} << static_cast<unsigned>(action);
    return set;
}

// Every action that walks a folder given with --recursive; a restore does
// so only at a moment (--at).
constexpr std::uint32_t walkingActions =
    actionsOf({Action::snapshot, Action::list, Action::diff, Action::restore, Action::prune, Action::watch,
               Action::status});

struct Option {
    std::string_view word;
    Takes takes;
    // The action it chooses, or nothing for a modifier.
    std::optional<Action> action;
    // A modifier's: the actions it goes with, and whether it changes a
    // folder's walk (goesWith, changesWalk).
    std::uint32_t goesWith = 0;
    bool walk = false;
};

constexpr std::array<Option, 16> options{{
    {"--list", Takes::nothing, Action::list},
    {"--diff", Takes::nothing, Action::diff},
    {"--restore", Takes::nothing, Action::restore},
    {"--prune", Takes::policy, Action::prune},
    {"--watch", Takes::nothing, Action::watch},
    {"--help", Takes::nothing, Action::help},
    {"--version", Takes::nothing, Action::version},
    {"--changed", Takes::nothing, std::nullopt, actionsOf({Action::snapshot, Action::watch})},
    {"--keep", Takes::policy, std::nullopt, actionsOf({Action::snapshot, Action::watch})},
    {"--settle", Takes::seconds, std::nullopt, actionsOf({Action::watch})},
    {"--dry-run", Takes::nothing, std::nullopt, actionsOf({Action::prune, Action::restore})},
    {"--recursive", Takes::nothing, std::nullopt, walkingActions, true},
    {"--status", Takes::nothing, Action::status},
    {"--at", Takes::when, std::nullopt, actionsOf({Action::list, Action::diff, Action::restore})},
    {"--exclude", Takes::pattern, std::nullopt, walkingActions, true},
    {"--no-ignore", Takes::nothing, std::nullopt, walkingActions, true},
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
// or else the one fewest edits away, if that is at most two edits, fewer
// than its name has letters, and no other is as near. Empty when no option is near enough to say.
std::string_view nearestOption(std::string_view word) {
    if (word.size() > 2) {
        std::string_view begun;
        int count = 0;
        for (const auto& option : options)
            if (option.word.starts_with(word)) begun = option.word, ++count;
        if (count == 1) return begun;
    }
    std::string_view nearest;
    std::size_t best = 3;
    bool tie = false;
    for (const auto& option : options) {
        const std::size_t distance = editDistance(word, option.word);
        // As many edits as the name has letters ("--d" for "--at") is a
        // different word, not a slip.
        if (distance >= option.word.size() - 2) continue;
        if (distance < best) {
            best = distance;
            nearest = option.word;
            tie = false;
        } else if (distance == best) {
            tie = true;
        }
    }
    return tie ? std::string_view{} : nearest;
}

// Whether a policy that parsePolicy refused has a term counting zero, which
// is worth saying: counts run from 1.
bool countsZero(std::string_view text) {
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view term = text.substr(0, comma);
        if (!term.empty() && std::string_view("hdwmy").find(term.back()) != std::string_view::npos)
            term.remove_suffix(1);
        if (!term.empty() && term.find_first_not_of('0') == std::string_view::npos) return true;
        if (comma == std::string_view::npos) return false;
        text.remove_prefix(comma + 1);
    }
}

// Whether the words name --diff as an option, so that a usage error ends
// with diff's status for trouble.
bool asksForDiff(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "--diff" || args[i].starts_with("--diff=") || args[i] == "--status" ||
            args[i].starts_with("--status="))
            return true;
    return false;
}

class Reader {
public:
    Reader(const std::vector<std::string>& args, std::int64_t now, const LocalReading& reading)
        : args_(args), now_(now), reading_(reading) {}

    Command read() {
        // The system's own way to ask for help ("/?" on Windows) wins
        // wherever it stands before "--".
        for (std::size_t i = 1; i < args_.size() && args_[i] != "--"; ++i)
            if (platform::asksForHelp(args_[i])) {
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
                for (; next < args_.size(); ++next) {
                    if (platform::isUnmatchedWildcard(args_[next]))
                        return usage(noFileMatchesLine(args_[next]));
                    command_.names.push_back(platform::withSystemSeparators(args_[next]));
                }
                break;
            }
            if (word == "-r" || (word.size() > 2 && word.starts_with("--"))) {
                if (!readOption(next)) return command_;
            } else {
                if (!readName(word)) return command_;
                ++next;
            }
        }
        return check();
    }

private:
    // Takes word as a name, unless it is a wildcard that matched nothing or
    // an option written as this system's other programs write theirs
    // ("/list" for "--list") that names no file; false after a usage error.
    bool readName(const std::string& word) {
        if (platform::isUnmatchedWildcard(word)) {
            usage(noFileMatchesLine(word));
            return false;
        }
        if (platform::looksLikeSwitch(word)) {
            const std::string asOption = "--" + word.substr(1);
            const std::string_view meant =
                nearestOption(std::string_view(asOption).substr(0, asOption.find('=')));
            if (!meant.empty()) {
                usage(optionsStartWithDashesLine(meant));
                return false;
            }
        }
        command_.names.push_back(platform::withSystemSeparators(word));
        return true;
    }

    // Reads the option at next and moves past it (and its value); false
    // after a usage error.
    bool readOption(std::size_t& next) {
        // "-r" is --recursive, as in cp -r; the words quoted in a usage
        // error are the ones given.
        const std::string word = args_[next] == "-r" ? std::string("--recursive") : args_[next];
        const std::size_t equals = word.find('=');
        const std::string_view name = std::string_view(word).substr(0, equals);
        const Option* option = findOption(name);
        if (option == nullptr) return refuse(UsageProblem::unknownOption, word, nearestOption(name), {word});
        std::vector<std::string> words{args_[next]};
        std::optional<std::string> value;
        if (equals != std::string::npos) value = word.substr(equals + 1);
        ++next;
        if (option->takes == Takes::nothing) {
            if (value) return refuse(UsageProblem::takesNoValue, name, {}, words);
        } else if (!value) {
            if (next == args_.size()) return refuse(UsageProblem::needsValue, name, {}, words);
            value = args_[next++];
            words.push_back(*value);
        }
        // --at may come twice, for --diff to compare two moments; --exclude
        // adds a pattern each time it is given.
        const bool again = !seen_.insert(std::string(name)).second;
        if (again && name != "--exclude" && (name != "--at" || command_.at.size() > 1))
            return refuse(UsageProblem::givenTwice, name, {}, words);
        if (option->action) {
            if (actionWord_) return refuse(UsageProblem::twoActions, name, *actionWord_, words);
            actionWord_ = std::string(name);
            command_.action = *option->action;
        } else if (!again) {
            modifiers_.emplace_back(name, words);
        } else if (name == "--at") {
            secondAt_ = words;
        }
        return setValue(*option, name, value, words);
    }

    bool setValue(const Option& option, std::string_view name, const std::optional<std::string>& value,
                  const std::vector<std::string>& words) {
        switch (option.takes) {
            case Takes::nothing:
                if (name == "--changed") command_.changed = true;
                if (name == "--dry-run") command_.dryRun = true;
                if (name == "--recursive") command_.recursive = true;
                if (name == "--no-ignore") command_.noIgnore = true;
                return true;
            case Takes::pattern:
                if (value->empty()) return refuse(UsageProblem::notPattern, name, *value, words);
                command_.excludes.push_back(*value);
                return true;
            case Takes::policy: {
                const auto policy = parsePolicy(*value);
                if (!policy)
                    return refuse(countsZero(*value) ? UsageProblem::zeroCount : UsageProblem::notPolicy,
                                  name, *value, words);
                if (name == "--prune")
                    command_.prune = *policy;
                else
                    command_.keep = *policy;
                return true;
            }
            case Takes::when: {
                const WhenReading when = readWhen(*value, now_, reading_);
                if (when.problem != WhenReading::Problem::none)
                    return refuse(when.problem == WhenReading::Problem::future ? UsageProblem::futureWhen
                                                                               : UsageProblem::notWhen,
                                  name, *value, words);
                command_.at.push_back(when.moment);
                return true;
            }
            case Takes::seconds: {
                const auto milliseconds = parseSettle(*value);
                if (!milliseconds) return refuse(UsageProblem::notSeconds, name, *value, words);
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
                refuse(UsageProblem::wrongModifier, modifier, {}, words);
                return command_;
            }
        if (secondAt_ && command_.action != Action::diff) {
            refuse(UsageProblem::givenTwice, "--at", {}, *secondAt_);
            return command_;
        }
        if (command_.action == Action::restore && command_.recursive && command_.at.empty())
            return usage(restoreFolderWithoutAtLine());
        if (command_.action == Action::restore && command_.names.empty())
            return usage(nothingToRestoreLine());
        return command_;
    }

    Command noNamesAfterDashes() { return usage(noNamesAfterDashesLine(command_.action)); }

    // A usage error that names the words and says how to snapshot files of
    // those names (usageErrorLine).
    bool refuse(UsageProblem problem, std::string_view option, std::string_view other,
                const std::vector<std::string>& words) {
        usage(usageErrorLine(problem, option, other, words));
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
    std::int64_t now_;
    const LocalReading& reading_;
    Command command_;
    std::optional<std::vector<std::string>> secondAt_;  // the words of a second --at
    std::optional<std::string> actionWord_;
    std::set<std::string> seen_;
    std::vector<std::pair<std::string, std::vector<std::string>>> modifiers_;
};

}  // namespace

bool goesWith(std::string_view modifier, Command::Action action) {
    const Option* option = findOption(modifier);
    return option != nullptr && (option->goesWith >> static_cast<unsigned>(action) & 1) != 0;
}

bool changesWalk(std::string_view modifier) {
    const Option* option = findOption(modifier);
    return option != nullptr && option->walk;
}

Command readCommandLine(const std::vector<std::string>& args, std::int64_t now, const LocalReading& reading) {
    return Reader(args, now, reading).read();
}

Command readCommandLine(const std::vector<std::string>& args) {
    return readCommandLine(args, secondsOf(platform::nowNanoseconds()), platform::localTimeAt);
}

}  // namespace fsnap
