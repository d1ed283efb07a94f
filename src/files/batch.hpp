// SPDX-License-Identifier: MIT
// Many snapshots made durable together, as a run over a folder or a watch
// list takes them. Each is compared and captured as one snapshot is, but
// the syncs it would pay alone are shared: flush makes the data of every
// capture durable at once, names each, then makes every new name (and every
// new snapshot folder's entry) durable at once, and only then gives the
// outcomes. Nothing is reported before it is durable.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "files/policy.hpp"
#include "files/snapshot.hpp"
#include "files/take.hpp"
#include "files/target.hpp"

namespace fsnap {

class SnapshotBatch {
public:
    // The snapshots held at most before a flush: enough that a sync of a
    // whole file system is shared by many, few enough that the files a
    // batch keeps open, and the paths an interrupt removes, stay bounded.
    static constexpr std::size_t capacity = 256;

    SnapshotBatch();
    ~SnapshotBatch();
    SnapshotBatch(const SnapshotBatch&) = delete;
    SnapshotBatch& operator=(const SnapshotBatch&) = delete;

    // Begins the snapshot of target with options: its comparison. Returns
    // its place in the batch; toCopy tells whether the comparison left it
    // to be copied, which capture then does (the caller may print between
    // the two).
    std::size_t add(const SnapshotTarget& target, const SnapshotOptions& options);
    [[nodiscard]] bool toCopy(std::size_t place) const;
    void capture(std::size_t place);
    [[nodiscard]] bool full() const { return entries_.size() >= capacity; }
    [[nodiscard]] bool empty() const { return entries_.empty(); }

    // Makes every capture durable and named, and gives each snapshot's
    // outcome in the order they were added, its history thinned with keep
    // (keepAfterSnapshot); the batch is empty again.
    std::vector<TakeOutcome> flush(const std::optional<Policy>& keep);

private:
    struct Entry;
    static void syncData(const std::vector<Entry*>& group);
    static void syncNames(const std::vector<Entry*>& group);

    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace fsnap
