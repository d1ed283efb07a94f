// SPDX-License-Identifier: MIT
#include "mounts_posix.hpp"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "file_bytes.hpp"

namespace fsnap::test {

namespace fs = std::filesystem;

// Mounts a tmpfs by system call and an XFS image by shell commands, and unmounts each in a
// destructor that acts only if the mount succeeded. XfsMount::mount checks its needs in turn and
// returns the first obstacle as text.
bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The path is made absolute so that the destructor finds the mount even after the current folder
// has changed.
TmpfsMount::TmpfsMount(const std::string& path, const char* size) : path_(fs::absolute(path).string()) {
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted_ = true;
    else
        error_ = errno;
}

TmpfsMount::~TmpfsMount() {
    // MNT_DETACH takes the mount out of the tree at once, even while files on it are still open.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

std::string XfsMount::mount(const std::string& path, bool reflink) {
    if (::geteuid() != 0) return "mounting a file system image needs root";
    if (!fs::exists("/dev/loop-control")) return "no loop devices here";
    if (!shell("command -v mkfs.xfs")) return "mkfs.xfs is not installed (Debian package xfsprogs)";
    // Sparse: it takes real space only for what the test writes.
    const std::string image = path + ".img";
    writeFile(image, "");
    fs::resize_file(image, 512u << 20);
    if (!shell("mkfs.xfs -q -m reflink=" + std::string(reflink ? "1 " : "0 ") + image))
        return "mkfs.xfs cannot make this file system";
    fs::create_directory(path);
    if (!shell("mount -o loop " + image + " " + path)) return "cannot loop-mount an image here";
    path_ = fs::absolute(path).string();
    return {};
}

XfsMount::~XfsMount() {
    if (!path_.empty()) shell("umount " + path_);
}

}  // namespace fsnap::test
