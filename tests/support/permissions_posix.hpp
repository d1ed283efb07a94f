// SPDX-License-Identifier: MIT
// Running fsnap so that permission bits hold for it, even when the tests
// run as root.
#pragma once

#include <string>
#include <vector>

#include "process.hpp"

namespace fsnap::test {

// The permission bits of path (07777 + 1 when it cannot be looked at).
unsigned modeOf(const std::string& path);

// mode as four octal digits, as chmod takes it ("0640").
std::string octal(unsigned mode);

// Why permission bits cannot keep fsnap out here; empty where they can.
std::string permissionsUntestable();

// Runs fsnap with args as runFsnap does: as it is for an ordinary user, and
// through setpriv without the capabilities that let root pass permission
// bits when the tests run as root.
RunResult runHeldToPermissions(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace fsnap::test
