// SPDX-License-Identifier: MIT
#include "snapshots.hpp"

#include <algorithm>
#include <chrono>
#include <regex>

#include <gtest/gtest.h>

#include "file_bytes.hpp"

namespace fsnap::test {

namespace fs = std::filesystem;

// The expect functions report mismatches to gtest instead of returning them. A folder check
// requires a single entry, then tests that entry's name and bytes. Relative paths start at the
// current folder, so the test must already be in its own.
bool isSnapshotName(const std::string& entry, const std::string& file) {
    static const std::regex stamp(stampPattern + "_");
    constexpr std::size_t prefix = 18;  // the stamp and "_"
    // The length is tested first because compare throws if entry is shorter than 18; for a.txt it
    // must be 18 + 5 = 23.
    return entry.size() == prefix + file.size() && std::regex_match(entry.substr(0, prefix), stamp) &&
           entry.compare(prefix, std::string::npos, file) == 0;
}

void expectOneSnapshotIn(const std::string& folder, const std::string& file, const std::string& bytes) {
    const std::vector<std::string> files = listFolder(fs::u8path(folder));
    // A failed ASSERT returns from here, so files[0] is never read from an empty list; the caller
    // still goes on.
    ASSERT_EQ(files.size(), 1u) << folder << " holds " << files.size() << " files";
    EXPECT_TRUE(isSnapshotName(files[0], file)) << files[0] << " in " << folder;
    EXPECT_TRUE(test::sameBytes(readFile(fs::u8path(folder) / fs::u8path(files[0])), bytes))
        << files[0] << " in " << folder;
}

void expectOneSnapshot(const std::string& name, const std::string& bytes) {
    expectOneSnapshotIn("_" + name, name, bytes);
}

std::vector<std::string> pendingFilesLeft() {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        if (utf8(entry.path().filename()).starts_with(".fsnap-")) found.push_back(utf8(entry.path()));
    }
    return found;
}

void expectOneErrorLine(const std::string& err, const std::string& prefix) {
    EXPECT_TRUE(err.starts_with(prefix)) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    // With the check above, one newline means one complete line, with nothing after it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

void setModificationTime(const fs::path& path, long long unixTime) {
    const std::chrono::sys_seconds moment{std::chrono::seconds(unixTime)};
    std::error_code ec;
    // The file clock's epoch may differ from Unix time's, hence the conversion.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(moment), ec);
    ASSERT_TRUE(succeeded(ec)) << path;
}

}  // namespace fsnap::test
