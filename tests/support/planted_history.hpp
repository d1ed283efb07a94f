// SPDX-License-Identifier: MIT
// Snapshots planted as if fsnap had taken them at chosen moments, for the
// tests of what fsnap does with a file's history. A moment is written as
// the local date and time "YYYY-MM-DD hh:mm:ss" in the time zone that the
// tests and the fsnap they run share (none that the zone skips or repeats).
#pragma once

#include <string>
#include <vector>

namespace fsnap::test {

// Seconds since 1970 of the local moment.
long long secondsAt(const std::string& moment);

// The stamp fsnap gives the local moment.
std::string stampAt(const std::string& moment);

// Writes a snapshot of name (a file in the current folder, or "dir/file"
// below it) taken at moment: "_name/<stamp>_name" ("dir/_file/<stamp>_file"), holding bytes, modified at that
// moment. Returns its path as fsnap shows it.
std::string plantSnapshot(const std::string& name, const std::string& moment,
                          const std::string& bytes = "old");

// The paths ("_name/<file>", as fsnap shows them) of the files in name's
// snapshot folder, sorted.
std::vector<std::string> snapshotsOf(const std::string& name);

}  // namespace fsnap::test
