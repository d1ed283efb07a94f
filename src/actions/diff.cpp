// SPDX-License-Identifier: MIT
// --diff: each FILE against its newest snapshot, or each SNAPSHOT against its
// file, as unified diffs on standard output, one after the other.
#include <string>
#include <vector>

#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/diff.hpp"
#include "files/diff_at.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

// Compares one name; false when it failed (reported).
bool diffOne(const std::string& name, const platform::SharedFolder& at, bool& differ) {
    const DiffOutcome outcome = diffNamed(name, at);
    switch (outcome.kind) {
        case DiffOutcome::Kind::same:
            return true;
        case DiffOutcome::Kind::different:
            differ = true;
            return shown(diffText(outcome), 2);
        case DiffOutcome::Kind::failed:
            break;
    }
    report(diffFailureLine(outcome));
    return false;
}

// Compares one file as it was at the first --at with it now or at the
// second, as diff -r compares two folders; false when it failed (reported).
bool diffOneAt(const Item& item, const Command& command, bool& differ) {
    const std::string& name = item.name;
    using Kind = DiffAtOutcome::Kind;
    const std::optional<std::int64_t> second =
        command.at.size() > 1 ? std::optional<std::int64_t>{command.at[1]} : std::nullopt;
    const DiffAtOutcome outcome = diffAt(name, command.at.front(), second, item.at);
    if (outcome.error) {
        report(diffAtFailureLine(name, outcome.error));
        return false;
    }
    switch (outcome.kind) {
        case Kind::neither:
            return true;
        case Kind::onlyFirst:
            differ = true;
            return shown(onlyAtLine(name, command.at.front()), 2);
        case Kind::onlySecond:
            differ = true;
            return shown(second ? onlyAtLine(name, *second) : onlyNowLine(name), 2);
        case Kind::compared:
            break;
    }
    switch (outcome.diff.kind) {
        case DiffOutcome::Kind::same:
            return true;
        case DiffOutcome::Kind::different:
            differ = true;
            return shown(diffText(outcome.diff), 2);
        case DiffOutcome::Kind::failed:
            break;
    }
    report(diffFailureLine(outcome.diff));
    return false;
}

}  // namespace

int diff(const Command& command) {
    std::vector<Item> items;
    bool ok = itemsOf(command, items);
    bool differ = false;
    if (!command.at.empty()) {
        for (const auto& item : items) ok = diffOneAt(item, command, differ) && ok;
        if (!ok) return 2;
        return differ ? 1 : 0;
    }
    // A file that is gone has nothing to be compared with.
    for (const auto& item : items)
        if (!item.deleted) ok = diffOne(item.name, item.at, differ) && ok;
    if (!ok) return 2;
    return differ ? 1 : 0;
}

}  // namespace fsnap::actions
