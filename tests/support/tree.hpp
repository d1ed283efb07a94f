// SPDX-License-Identifier: MIT
// Everything under a folder, as a value: each entry's path with its kind,
// and each file's bytes, so that a test can check that a run left the tree
// exactly as it found it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

namespace fsnap::test {

// Relative path (with "/") -> what is there: a file's bytes after "file:",
// or "folder", "link to TARGET", "other" (FIFOs, sockets, devices: never
// opened, so that looking cannot block).
using Tree = std::map<std::string, std::string>;

inline Tree treeOf(const std::filesystem::path& root = ".") {
    namespace fs = std::filesystem;
    Tree tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto path = fs::relative(it->path(), root).generic_u8string();
        std::string key(path.begin(), path.end());
        const auto status = it->symlink_status(ec);
        if (fs::is_symlink(status)) {
            tree[key] = "link to " + fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_directory(status)) {
            tree[key] = "folder";
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(it->path(), std::ios::binary);
            tree[key] =
                in ? "file:" + std::string(std::istreambuf_iterator<char>(in), {}) : "unreadable file";
        } else {
            tree[key] = "other";
        }
    }
    if (ec) tree["(listing failed)"] = ec.message();
    return tree;
}

// The tree without the entries at or under the given top-level names.
inline Tree without(Tree tree, std::initializer_list<std::string> names) {
    std::erase_if(tree, [&](const auto& entry) {
        for (const auto& name : names)
            if (entry.first == name || entry.first.starts_with(name + "/")) return true;
        return false;
    });
    return tree;
}

}  // namespace fsnap::test
