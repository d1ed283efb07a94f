// SPDX-License-Identifier: MIT
// The check that a source did not change while it was copied.
#pragma once

#include "platform/file.hpp"

namespace fsnap {

// Whether the file's bytes may have changed between the two looks: its size,
// its modification time or its change time differs. The change time catches
// a rewrite of the same size whose modification time was set back.
inline bool sourceChanged(const platform::FileState& before, const platform::FileState& after) {
    return before.size != after.size || before.modified != after.modified || before.changed != after.changed;
}

// The unit of the span a mark tells (unchangedMark).
inline constexpr std::int64_t markUnit = 1'000'000;

// The modification time fsnap gives a snapshot born at born (where the
// system keeps birth times) when its change time will be no later than
// born + span: span (rounded up to whole milliseconds) and a nanosecond
// before its birth. A write sets the modification time to the moment it
// happens, never before the file was made, and a file made anew (a snapshot
// replaced by another file) has its own birth; so a snapshot that still
// bears such a mark holds the bytes fsnap wrote into it, unless its times
// were set back by hand after a change: that moved its change time past
// the span the mark tells. Only an edit within the few milliseconds after
// fsnap named it, or a time set by hand to one of the mark's very
// nanoseconds, would fake it.
constexpr std::int64_t unchangedMark(std::int64_t born, std::int64_t span) {
    const std::int64_t units = span <= 0 ? 0 : (span + markUnit - 1) / markUnit;
    return born - 1 - units * markUnit;
}

// Whether the snapshot bears fsnap's mark and its change time is within
// the span the mark tells.
inline bool bearsMark(const platform::FileState& snapshot) {
    const std::int64_t span = snapshot.born - 1 - snapshot.modified;
    return span >= 0 && span % markUnit == 0 && snapshot.changed <= snapshot.born + span;
}

// Whether the file's bytes are proven equal to its newest snapshot's without
// reading either, from what the system keeps about both; false when that
// proof does not hold, and the bytes must be compared. It holds when:
// - the snapshot has a birth time (born: set by the system when fsnap
//   created it, which no program can set: Linux's statx) and still bears
//   fsnap's mark (bearsMark), so nothing has written to it or set its
//   times since;
// - the file's change time is older than that birth: the kernel sets the
//   change time on every write and on every change of the file's times, so
//   no program can set it back (a same-size rewrite with its modification
//   time put back moves it on); the file therefore held these bytes before
//   the snapshot began and still holds them, and the copy read them. A
//   write through a shared mapping moves it only when it faults, which a
//   page still dirty does not: fsnap writes the source's pages back before
//   it copies, and marks no snapshot whose source it could not;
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
    return snapshot.born != 0 && bearsMark(snapshot) && file.changed < snapshot.born &&
           snapshot.born <= now && file.size == snapshot.size;
}

}  // namespace fsnap
