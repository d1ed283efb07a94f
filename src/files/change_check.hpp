// SPDX-License-Identifier: MIT
// The check that a source did not change while it was copied.
#pragma once

#include "platform/platform.hpp"

namespace fsnap {

// Whether the file's bytes may have changed between the two looks: its size,
// its modification time or its change time differs. The change time catches
// a rewrite of the same size whose modification time was set back.
inline bool sourceChanged(const platform::FileState& before, const platform::FileState& after) {
    return before.size != after.size || before.modified != after.modified || before.changed != after.changed;
}

}  // namespace fsnap
