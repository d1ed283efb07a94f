// SPDX-License-Identifier: MIT
// Small helpers for reading and writing whole files as bytes in tests.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace fsnap::test {

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// The names in a folder, sorted; empty when it does not exist.
std::vector<std::string> listFolder(const std::filesystem::path& path);

// Bytes that differ from position to position, so that a misplaced or
// repeated chunk shows.
std::string patternBytes(std::size_t size);

// Sets a file's modification time to a moment in seconds since 1970.
void setModifiedTime(const std::filesystem::path& path, long long unixSeconds);

// Writes a file and sets its modification time.
void plantFile(const std::filesystem::path& path, const std::string& bytes, long long unixSeconds);

// Bytes that differ from patternBytes(size) at every position.
std::string otherBytes(std::size_t size);

// A snapshot stamp, as a regular expression.
inline const std::string stampPattern = R"(\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d)";

// A path's name as the UTF-8 bytes fsnap works with.
inline std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

// Succeeds when actual holds the bytes expected; where they differ, says
// where rather than printing both (gtest's line-by-line difference of two
// long texts takes more memory than the machine has).
testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

// Succeeds when ec holds no error, and prints its message when it does.
inline testing::AssertionResult succeeded(const std::error_code& ec) {
    if (!ec) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << ec.category().name() << " error " << ec.value() << ": " << ec.message();
}

}  // namespace fsnap::test
