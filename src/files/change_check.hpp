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

// The modification time fsnap gives a snapshot born at born (where the
// system keeps birth times): one nanosecond before its birth. A write sets
// the modification time to the moment it happens, never before the file
// was made, and a file made anew (a snapshot replaced by another file) has
// its own birth; so a snapshot that still bears the mark holds the bytes
// fsnap wrote into it. Only setting the time by hand to that very
// nanosecond after a rewrite in place would fake it.
constexpr std::int64_t unchangedMark(std::int64_t born) { return born - 1; }

// Whether the file's bytes are proven equal to its newest snapshot's without
// reading either, from what the system keeps about both; false when that
// proof does not hold, and the bytes must be compared. It holds when:
// - the snapshot has a birth time (born: set by the system when fsnap
//   created it, which no program can set: Linux's statx) and still bears
//   fsnap's mark (unchangedMark), so nothing has written to it since;
// - the file's change time is older than that birth: the kernel sets the
//   change time on every write and on every change of the file's times, so
//   no program can set it back (a same-size rewrite with its modification
//   time put back moves it on); the file therefore held these bytes before
//   the snapshot began and still holds them, and the copy read them;
// - the birth is not later than now: a clock stepped back behind the
//   snapshot would date later writes before it. (A clock stepped back and
//   then come forward again past the birth between the snapshot and a
//   write cannot be seen by any time; it would have to be stepped by hand.)
// - the sizes are equal.
// Where the system keeps no birth time (Windows lets any program set every
// one of a file's times, creation and change times included), born is 0
// and the bytes are always compared.
inline bool provenUnchanged(const platform::FileState& file, const platform::FileState& snapshot,
                            std::int64_t now) {
    return snapshot.born != 0 && snapshot.modified == unchangedMark(snapshot.born) &&
           file.changed < snapshot.born && snapshot.born <= now && file.size == snapshot.size;
}

}  // namespace fsnap
