// SPDX-License-Identifier: MIT
#include "scoped_temp_dir.hpp"

#include <chrono>
#include <random>
#include <string>
#include <system_error>

namespace fsnap::test {

// Saves the current folder, makes a randomly named one under the system's temporary folder and
// enters it, and goes back before deleting it on destruction; the current folder belongs to the
// whole process, so nested instances must end in reverse order.
ScopedTempDir::ScopedTempDir() : previous_(std::filesystem::current_path()) {
    std::random_device seed;
    std::mt19937_64 random(
        seed() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("fsnap-test-" + std::to_string(random()));
        // False means the folder already exists, so another name is drawn; other failures throw.
        if (std::filesystem::create_directory(path_)) break;
    }
    std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    // Folders a test made unwritable must not stop the clean-up.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        // is_directory follows links, so without the second test a link's target would have its
        // permissions changed.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace fsnap::test
