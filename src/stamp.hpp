// SPDX-License-Identifier: MIT
// The snapshot stamp: the local date and time with the year moved 543 years
// forward, as "YY.MM.DD.hh.mm.ss" (17 characters).
#pragma once

#include <string>

#include "files/snapshot_name.hpp"
#include "platform/platform.hpp"

namespace fsnap {

// The stamp's fields for a broken-down local date and time: the year grows
// by 543 and the date is then normalised, the time of day is kept.
StampFields shiftedStamp(const platform::LocalTime& time);

// The stamp for a broken-down local date and time. The year grows by 543 and
// the date is then normalised (29 February becomes 1 March, since no shifted
// year is a leap year); the time of day is kept as it is.
std::string formatStamp(const platform::LocalTime& time);

// The stamp for the current local date and time.
std::string dateTimeNow();

// Waits for the next second to begin and returns its stamp.
std::string dateTimeNextSecond();

}  // namespace fsnap
