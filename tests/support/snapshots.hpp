// SPDX-License-Identifier: MIT
// What a run of fsnap leaves in a snapshot folder, checked the same way by
// every end-to-end test: its snapshots, and no pending file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fsnap::test {

// The moment the tests that freeze the clock mostly use (29 February 2024,
// 23:30 UTC), and the stamp fsnap gives it.
inline constexpr long long frozenTime = 1709249400;
inline const std::string frozenStamp = "67.03.01.23.30.00";

// A stamp no run of the tests produces.
inline const std::string pastStamp = "00.01.01.00.00.00";

// Whether entry, a name in a snapshot folder, is a snapshot's name for the
// file named file: a stamp, "_", and the file's name.
bool isSnapshotName(const std::string& entry, const std::string& file);

// The folder holds exactly one file, a snapshot of file holding bytes.
void expectOneSnapshotIn(const std::string& folder, const std::string& file, const std::string& bytes);

// The same for a file in the current folder, whose snapshots are in "_" name.
void expectOneSnapshot(const std::string& name, const std::string& bytes);

// fsnap's hidden pending files (".fsnap-*") anywhere under the current
// folder; a finished run leaves none.
std::vector<std::string> pendingFilesLeft();

// Standard error holds exactly one line, and it starts with prefix.
void expectOneErrorLine(const std::string& err, const std::string& prefix);

// Sets a file's modification time to a Unix time, as if it had been written
// then.
void setModificationTime(const std::filesystem::path& path, long long unixTime);

}  // namespace fsnap::test
