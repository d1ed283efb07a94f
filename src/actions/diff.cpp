// SPDX-License-Identifier: MIT
// --diff: each FILE against its newest snapshot, or each SNAPSHOT against its
// file, as unified diffs on standard output, one after the other.
#include <string>
#include <vector>

#include "actions/actions.hpp"
#include "actions/common.hpp"
#include "files/diff.hpp"
#include "files/naming.hpp"
#include "messages.hpp"

namespace fsnap::actions {
namespace {

using Side = DiffFailure::Side;

// The line that reports a comparison that failed, naming what could not
// be read.
std::string failureLine(std::string_view fileLabel, const SnapshotTarget& target,
                        const DiffOutcome& outcome) {
    const DiffFailure& failure = outcome.failure;
    switch (failure.side) {
        case Side::file:
            return messageLine("cannot read " + quoteName(fileLabel), failure.error);
        case Side::folder:
            return messageLine("cannot read snapshot folder " + quoteName(target.folder), failure.error);
        case Side::history:
            return messageLine("cannot compare " + quoteName(fileLabel), failure.error);
        case Side::snapshot:
            break;
    }
    return messageLine("cannot read " + quoteName(outcome.snapshot), failure.error);
}

// Compares one name: a snapshot's path with its file, anything else as a
// file with its newest snapshot. False when it failed (reported).
bool diffOne(const std::string& name, bool& differ) {
    SnapshotArgument snapshot;
    std::error_code ec = snapshotArgumentOf(name, snapshot);
    const bool isSnapshot = !ec;
    if (ec == Error::notSnapshot) {
        snapshot.file = name;
        ec = snapshotTargetOf(name, snapshot.target);
    }
    if (ec) {
        report(messageLine("cannot compare " + quoteName(name), ec));
        return false;
    }
    const DiffOutcome outcome = isSnapshot
                                    ? diffWithSnapshot(snapshot.target, snapshot.fileName, snapshot.file)
                                    : diffWithNewest(snapshot.target, snapshot.file);
    switch (outcome.kind) {
        case DiffOutcome::Kind::same:
            return true;
        case DiffOutcome::Kind::different:
            differ = true;
            return printed(outcome.text);
        case DiffOutcome::Kind::failed:
            break;
    }
    report(failureLine(snapshot.file, snapshot.target, outcome));
    return false;
}

}  // namespace

int diff(const Command& command) {
    std::vector<std::string> names;
    bool ok = namesOf(command, names);
    bool differ = false;
    for (const auto& name : names) ok = diffOne(name, differ) && ok;
    if (!ok) return 2;
    return differ ? 1 : 0;
}

}  // namespace fsnap::actions
