// SPDX-License-Identifier: MIT
// Steps of the tests of fsnap --watch: starting it, and reading the line
// that reports a snapshot.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "process.hpp"

namespace fsnap::test {

// Starts fsnap --watch --settle SETTLE, with further options, on names
// (none: the watch list).
std::unique_ptr<RunningFsnap> startWatch(const std::vector<std::string>& names,
                                         const std::string& settle = "0.2",
                                         const std::vector<std::string>& options = {});

// Writes each file (name, bytes), starts fsnap --watch --settle SETTLE on
// them, and reads the line of each one's first snapshot, which the start
// takes, in order.
using NewFiles = std::vector<std::pair<std::string, std::string>>;
std::unique_ptr<RunningFsnap> watchNewFiles(const NewFiles& files, const std::string& settle = "0.2");

// Reads fsnap's next output line and checks that it is the path of a new
// snapshot of name that holds bytes.
void expectSnapshotLine(RunningFsnap& run, const std::string& name, const std::string& bytes);

}  // namespace fsnap::test
