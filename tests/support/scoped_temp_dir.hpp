// SPDX-License-Identifier: MIT
// A fresh temporary directory on the real file system that the test works
// in; it is entered on construction and removed with its contents afterwards.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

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

// A test that runs in a fresh temporary folder of its own. The end-to-end
// suites of one behaviour share it, whichever file and platform their tests
// are in.
class InFreshFolder : public testing::Test {
protected:
    ScopedTempDir dir_;
};

}  // namespace fsnap::test
