// SPDX-License-Identifier: MIT
// Small file systems mounted on a folder for one test: a tmpfs, and an XFS
// image on a loop device. Each is unmounted again whatever happens.
#pragma once

#include <string>

namespace fsnap::test {

// A tmpfs of the given size ("1m") on the folder path, which must exist.
class TmpfsMount {
public:
    TmpfsMount(const std::string& path, const char* size);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] int error() const { return error_; }  // errno of the failed mount

private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};

// A 512 MiB sparse XFS image in the current folder, loop-mounted on the
// folder path (made here), with or without reflink.
class XfsMount {
public:
    XfsMount() = default;
    ~XfsMount();
    XfsMount(const XfsMount&) = delete;
    XfsMount& operator=(const XfsMount&) = delete;

    // Empty when mounted, else why it could not be.
    std::string mount(const std::string& path, bool reflink);

private:
    std::string path_;
};

// Runs a shell command quietly; true when it exits with status 0.
bool shell(const std::string& command);

}  // namespace fsnap::test
