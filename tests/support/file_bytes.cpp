// SPDX-License-Identifier: MIT
#include "file_bytes.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fsnap::test {

// Writes and reads whole test files in binary mode, so that no line ending is translated, and
// generates and compares their contents. writeFile and readFile throw when the file cannot be
// written or opened, which ends a test before it checks wrong bytes. plantFile writes first and
// sets the time afterwards, since a later write would move the time again. otherBytes inverts
// patternBytes, and both give the same bytes for the same size in every run.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write test file " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read test file " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> listFolder(const std::filesystem::path& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        const auto name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void setModifiedTime(const std::filesystem::path& path, long long unixSeconds) {
    using namespace std::chrono;
    const sys_seconds moment{seconds{unixSeconds}};
    std::filesystem::last_write_time(path, file_clock::from_sys(moment));
}

void plantFile(const std::filesystem::path& path, const std::string& bytes, long long unixSeconds) {
    writeFile(path, bytes);
    setModifiedTime(path, unixSeconds);
}

std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The state must not start at zero: shifts and XORs would keep it there and every byte would
    // be the same.
    std::uint32_t state = 2463534242u;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xff);
    }
    return bytes;
}

std::string otherBytes(std::size_t size) {
    std::string bytes = patternBytes(size);
    for (char& c : bytes) c = static_cast<char>(~c);
    return bytes;
}

testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    constexpr std::size_t shown = 64;
    if (actual.size() <= shown && expected.size() <= shown)
        return testing::AssertionFailure() << "holds " << testing::PrintToString(actual) << " instead of "
                                           << testing::PrintToString(expected);
    // With both ends given, mismatch stops at the end of the shorter text. If actual is the first
    // 70 of 100 expected bytes, the offset is 70 and actual's excerpt prints as empty, since
    // substr accepts an offset equal to the size.
    const auto [at, unused] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto offset = static_cast<std::size_t>(at - actual.begin());
    return testing::AssertionFailure()
           << "holds " << actual.size() << " bytes instead of " << expected.size()
           << ", the first difference at byte " << offset << ": "
           << testing::PrintToString(actual.substr(offset, shown)) << " instead of "
           << testing::PrintToString(expected.substr(offset, shown));
}

}  // namespace fsnap::test
