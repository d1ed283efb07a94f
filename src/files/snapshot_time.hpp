// SPDX-License-Identifier: MIT
// When a snapshot was taken, and the arithmetic of times that goes with it
// (whole seconds, day numbers, the same-second rule). The name is what the
// user sees and what survives every copy, so a snapshot's time comes from
// its stamp; the modification time only settles what the stamp cannot say
// (its century, 29 February, the repeated hour). Pure functions: the time
// zone comes in as a function from a moment to its local reading.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "files/stamp.hpp"
#include "platform/clock.hpp"

namespace fsnap {

// The local reading of a moment given in seconds since 1970
// (platform::localTimeAt, or a fixed zone in tests).
using LocalReading = std::function<platform::LocalTime(std::int64_t seconds)>;

// The moments, in seconds since 1970, that read as local: one as a rule, two
// in an hour that the clock repeats; for a time the clock skips, the two
// moments read with the offset before and after the jump.
std::vector<std::int64_t> momentsReadingAs(const platform::LocalTime& local, const LocalReading& reading);

inline constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
inline constexpr std::int64_t secondsPerDay = 86'400;

// The whole seconds since 1970 of a time in nanoseconds, rounded down (to
// the second a clock shows).
std::int64_t secondsOf(std::int64_t nanoseconds);

// The days since 1970 of a Gregorian date; a day past the month's end counts
// on into the next month.
std::int64_t dayNumber(int year, int month, int day);

// The seconds since 1970 at which UTC reads as local: a local reading less
// the moment it reads is the zone's offset from UTC then.
std::int64_t asIfUtc(const platform::LocalTime& local);

// The same-second rule: whether a snapshot modified at existing was written
// in the second a new snapshot began (begun), the one before, or since (up
// to now), all three by the file system's clock. Such a snapshot is an
// earlier one of this very moment, which the new one replaces.
bool sameMoment(std::int64_t existing, std::int64_t begun, std::int64_t now);

// The time of a snapshot, in nanoseconds since 1970 (whole seconds): the
// moment its stamp names, read as a local time in the zone given. Where the
// stamp alone cannot say which moment it names, the reading nearest the
// modification time is taken: the century of its two-digit year, 29
// February for a stamp of 1 March in a leap year, and either reading of a
// time the clock repeats or skips. The modification time never moves a
// stamp that names one moment, so a history copied without its times keeps
// its order and dates.
std::int64_t snapshotTime(const StampFields& stamp, std::int64_t modified, const LocalReading& reading);

}  // namespace fsnap
