// SPDX-License-Identifier: MIT
// Ground for the tests of the change notifications (FolderWatcher) on each
// system: a fresh folder "dir" under watch, and what the watcher has said
// about it, gathered over its waits.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/notifications.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap::test {

// What the watcher said about folder, the only folder a test watches.
struct Seen {
    std::set<std::string> names;
    bool gone = false;
    bool overflow = false;

    void add(const platform::Changes& changes, const std::string& folder) {
        overflow = overflow || changes.overflow;
        for (const auto& entry : changes.folders) {
            EXPECT_EQ(entry.folder, folder);
            names.insert(entry.names.begin(), entry.names.end());
            gone = gone || entry.gone;
        }
    }
};

// One way of changing dir/a.txt, made by change().
struct Change {
    const char* how;
    bool existsBefore;  // dir/a.txt holds "old" before the change
    std::function<void()> change;
};

// A fresh temporary directory with an empty folder "dir" in it, and an
// open watcher that watches nothing yet.
class WatchedFolder : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory("dir");
        ASSERT_TRUE(succeeded(watcher_.open()));
    }

    // Watches dir and makes each change from a fresh start (no dir/b.txt or
    // elsewhere.txt), checking whether the watcher reports a.txt as saved.
    // settled() gives what the watcher has said once everything done so far
    // has been reported.
    void expectChanges(const std::vector<Change>& changes, bool saved, const std::function<Seen()>& settled) {
        ASSERT_TRUE(succeeded(watcher_.add("dir")));
        for (const auto& c : changes) {
            SCOPED_TRACE(c.how);
            for (const char* path : {"dir/a.txt", "dir/b.txt", "elsewhere.txt"})
                std::filesystem::remove(path);
            if (c.existsBefore) writeFile("dir/a.txt", "old");
            settled();
            c.change();
            const Seen seen = settled();
            EXPECT_EQ(seen.names.contains("a.txt"), saved);
            EXPECT_FALSE(seen.gone);
            EXPECT_FALSE(seen.overflow);
        }
    }

    ScopedTempDir dir_;
    platform::FolderWatcher watcher_;
};

}  // namespace fsnap::test
