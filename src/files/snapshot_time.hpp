// SPDX-License-Identifier: MIT
// When a snapshot was taken, and the arithmetic of times that goes with it
// (whole seconds, day numbers, the same-second rule). fsnap writes each
// snapshot once, so its modification time says when, more exactly than its
// stamp, which has a two-digit year, turns 29 February into 1 March and
// repeats the hour that daylight saving time gives back. Only a snapshot
// copied without its times is dated by its stamp. Pure functions: the time
// zone comes in as a function from a moment to its local reading.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "files/stamp.hpp"
#include "platform/platform.hpp"

namespace fsnap {

// The local reading of a moment given in seconds since 1970
// (platform::localTimeAt, or a fixed zone in tests).
using LocalReading = std::function<platform::LocalTime(std::int64_t seconds)>;

// The moments, in seconds since 1970, that read as local: one as a rule, two
// in an hour that the clock repeats; for a time the clock skips, the two
// moments read with the offset before and after the jump.
std::vector<std::int64_t> momentsReadingAs(const platform::LocalTime& local, const LocalReading& reading);

inline constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

// The whole seconds since 1970 of a time in nanoseconds, rounded down (to
// the second a clock shows).
std::int64_t secondsOf(std::int64_t nanoseconds);

// The days since 1970 of a Gregorian date; a day past the month's end counts
// on into the next month.
std::int64_t dayNumber(int year, int month, int day);

// The same-second rule: whether a snapshot modified at existing was written
// in the second a new snapshot began (begun), the one before, or since (up
// to now), all three by the file system's clock. Such a snapshot is an
// earlier one of this very moment, which the new one replaces.
bool sameMoment(std::int64_t existing, std::int64_t begun, std::int64_t now);

// How far a modification time may stray from its stamp's moment before
// the snapshot counts as copied without its times.
inline constexpr std::int64_t stampTolerance = std::int64_t{48} * 3600;

// The time of a snapshot, in nanoseconds since 1970: its modification time,
// unless that is more than 48 hours from the moment its stamp names; then
// that moment. The stamp is read as a local time in the zone given, its
// century the one that puts it nearest the modification time, and a
// skipped or repeated time as the reading nearest it.
std::int64_t snapshotTime(const StampFields& stamp, std::int64_t modified, const LocalReading& reading);

}  // namespace fsnap
