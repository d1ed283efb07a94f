// SPDX-License-Identifier: MIT
// The check that a source did not change while it was copied. Each of the
// three looks must tell on its own: a file system may move any one of them
// alone (Linux never moves the modification time without the change time,
// Windows lets a program set either).
#include <gtest/gtest.h>

#include "files/change_check.hpp"
#include "platform/file.hpp"

namespace fsnap {
namespace {

using platform::FileState;

TEST(SourceChanged, AnyOneOfSizeModificationAndChangeTimeTells) {
    const FileState before{platform::FileKind::regular, 4096, 1'700'000'000'123'456'789,
                           1'700'000'000'123'456'789, 0644};
    const struct {
        const char* title;
        FileState after;
        bool changed;
    } cases[] = {
        {"nothing moved", before, false},
        {"the size", {before.kind, before.size + 1, before.modified, before.changed, 0644}, true},
        {"the modification time by a nanosecond",
         {before.kind, before.size, before.modified + 1, before.changed, 0644},
         true},
        {"the modification time set back",
         {before.kind, before.size, before.modified - 1, before.changed, 0644},
         true},
        {"the change time by a nanosecond",
         {before.kind, before.size, before.modified, before.changed + 1, 0644},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(sourceChanged(before, c.after), c.changed);
    }
}

// The proof from the times alone: the snapshot's mark tells how late its
// change time may be; a later one (its times set after it was made, as when
// it was edited in place and its times put back) takes the proof away.
TEST(ProvenUnchanged, HoldsOnlyWithinTheSpanTheMarkTells) {
    constexpr std::int64_t born = 1'700'000'000'123'456'789;
    constexpr std::int64_t ms = 1'000'000;
    const FileState file{platform::FileKind::regular, 10, born - 5 * ms, born - 5 * ms, 0644};
    const auto snapshot = [&](std::int64_t modified, std::int64_t changed) {
        FileState state{platform::FileKind::regular, 10, modified, changed, 0644};
        state.born = born;
        return state;
    };
    EXPECT_EQ(unchangedMark(born, 3 * ms), born - 1 - 3 * ms);
    EXPECT_EQ(unchangedMark(born, 3 * ms - 1), born - 1 - 3 * ms);  // rounded up
    EXPECT_EQ(unchangedMark(born, -5), born - 1);
    const struct {
        const char* title;
        FileState snapshot;
        bool proven;
    } cases[] = {
        {"changed within the span", snapshot(unchangedMark(born, 3 * ms), born + 3 * ms), true},
        {"changed at its birth", snapshot(unchangedMark(born, 0), born), true},
        {"changed a nanosecond past the span", snapshot(unchangedMark(born, 3 * ms), born + 3 * ms + 1),
         false},
        {"times put back after an edit", snapshot(unchangedMark(born, 3 * ms), born + 2'000 * ms), false},
        {"a time set by hand, not a whole span", snapshot(born - 1 - 3 * ms - 7, born), false},
        {"written since (modified after its birth)", snapshot(born + ms, born + ms), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(provenUnchanged(file, c.snapshot, born + 10'000 * ms), c.proven);
    }
    // The file changed at or after the snapshot's birth, or the clock
    // behind the birth, takes the proof away too.
    const FileState good = snapshot(unchangedMark(born, 3 * ms), born + ms);
    FileState later = file;
    later.changed = born;
    EXPECT_FALSE(provenUnchanged(later, good, born + 10'000 * ms));
    EXPECT_FALSE(provenUnchanged(file, good, born - 1));
}

}  // namespace
}  // namespace fsnap
