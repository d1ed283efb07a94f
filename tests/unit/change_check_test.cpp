// SPDX-License-Identifier: MIT
// The check that a source did not change while it was copied. Each of the
// three looks must tell on its own: a file system may move any one of them
// alone (Linux never moves the modification time without the change time,
// Windows lets a program set either).
#include <gtest/gtest.h>

#include "files/change_check.hpp"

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

}  // namespace
}  // namespace fsnap
