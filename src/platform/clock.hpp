// SPDX-License-Identifier: MIT
// The clock and the calendar: now, the local date and time of a moment,
// and waiting (calendar_* and process_*).
#pragma once

#include <cstdint>

namespace fsnap::platform {

// The local wall-clock date and time, broken down (UTC when the time zone
// cannot be read).
struct LocalTime {
    int year;    // Gregorian, e.g. 2024
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-60
};
LocalTime localTimeNow();

// The local date and time of a moment, in seconds since 1970, by the time
// zone's rules for that moment (UTC when the zone cannot be read).
LocalTime localTimeAt(std::int64_t seconds);

// The current time in nanoseconds since 1970, from the same clock.
std::int64_t nowNanoseconds();

// Waits the given number of milliseconds.
void sleepMilliseconds(unsigned milliseconds);

}  // namespace fsnap::platform
