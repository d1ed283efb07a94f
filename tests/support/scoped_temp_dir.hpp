// SPDX-License-Identifier: MIT
// A fresh temporary directory on the real file system that the test works
// in; it is entered on construction and removed with its contents afterwards.
#pragma once

#include <filesystem>

namespace fsnap::test {

class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace fsnap::test
