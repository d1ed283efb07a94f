// SPDX-License-Identifier: MIT
// Running fsnap so that permission bits hold for it, even when the tests
// run as root.
#pragma once

#include <string>
#include <vector>

#include "process.hpp"

namespace fsnap::test {

// Why permission bits cannot keep fsnap out here; empty where they can.
std::string permissionsUntestable();

// Runs fsnap with args as runFsnap does: as it is for an ordinary user, and
// through setpriv without the capabilities that let root pass permission
// bits when the tests run as root.
RunResult runHeldToPermissions(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace fsnap::test
