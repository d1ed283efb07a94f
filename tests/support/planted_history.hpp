// SPDX-License-Identifier: MIT
// Snapshots planted as if fsnap had taken them at chosen moments, for the
// tests of what fsnap does with a file's history. The moments are given in
// UTC; runs that date them must read them in UTC as well (historyZone).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fsnap::test {

// The environment that makes fsnap read times in UTC, as the planted
// stamps are.
std::map<std::string, std::string> historyZone();

// The stamp fsnap gives the moment "YYYY-MM-DD hh:mm:ss" (UTC).
std::string stampAt(const std::string& moment);

// Seconds since 1970 of the moment "YYYY-MM-DD hh:mm:ss" (UTC).
long long secondsAt(const std::string& moment);

// Writes a snapshot of name (a file in the current folder) taken at moment:
// "_name/<stamp>_name", holding bytes, its modification time that moment.
// Returns its path as fsnap shows it.
std::string plantSnapshot(const std::string& name, const std::string& moment,
                          const std::string& bytes = "old");

// Sets the modification time of path to the moment (seconds since 1970).
void setModified(const std::string& path, long long seconds);

// The paths ("_name/<file>") of the files in name's snapshot folder, sorted.
std::vector<std::string> snapshotsOf(const std::string& name);

}  // namespace fsnap::test
