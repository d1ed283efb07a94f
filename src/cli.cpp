// SPDX-License-Identifier: MIT
// Reading the command line into what fsnap is to do; the lines that report a
// wrong one are written in messages.cpp.
#include "cli.hpp"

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
        if (option == nullptr) return refuse(UsageProblem::unknownOption, word, {}, {word});
        std::vector<std::string> words{word};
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
        if (!seen_.insert(std::string(name)).second) return refuse(UsageProblem::givenTwice, name, {}, words);
        if (option->action) {
            if (actionWord_) return refuse(UsageProblem::twoActions, name, *actionWord_, words);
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
                if (!policy) return refuse(UsageProblem::notPolicy, name, *value, words);
                if (name == "--prune")
                    command_.prune = *policy;
                else
                    command_.keep = *policy;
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

}  // namespace fsnap
