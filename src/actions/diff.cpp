// SPDX-License-Identifier: MIT
// --diff: each FILE against its newest snapshot, or each SNAPSHOT against its
// file, as unified diffs on standard output, one after the other.
#include <string>
#include <vector>

#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/diff.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

// Compares one name; false when it failed (reported).
bool diffOne(const std::string& name, bool& differ) {
    const DiffOutcome outcome = diffNamed(name);
    switch (outcome.kind) {
        case DiffOutcome::Kind::same:
            return true;
        case DiffOutcome::Kind::different:
            differ = true;
            return shown(outcome.text, 2);
        case DiffOutcome::Kind::failed:
            break;
    }
    report(diffFailureLine(outcome));
    return false;
}

}  // namespace

int diff(const Command& command) {
    std::vector<Item> items;
    bool ok = itemsOf(command, items);
    bool differ = false;
    // A file that is gone has nothing to be compared with.
    for (const auto& item : items)
        if (!item.deleted) ok = diffOne(item.name, differ) && ok;
    if (!ok) return 2;
    return differ ? 1 : 0;
}

}  // namespace fsnap::actions
