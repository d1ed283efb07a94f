// SPDX-License-Identifier: MIT
// Time zones of the tests' own, so that readings of local time do not hang
// on the machine's zone: UTC, and one with the European rules (UTC+1, and
// UTC+2 from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last
// Sunday of October), whose changes repeat and skip an hour.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.hpp"

namespace fsnap::test {

inline constexpr std::int64_t hourSeconds = 3600;

// The UTC seconds of a date and time.
inline std::int64_t utcSeconds(int y, unsigned m, unsigned d, int h, int min, int s) {
    using namespace std::chrono;
    return sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count() * 86400 + h * hourSeconds +
           min * 60 + s;
}

// The last Sunday of a month, 01:00 UTC, when the European clocks change.
inline std::int64_t changeOver(int y, unsigned m) {
    using namespace std::chrono;
    const sys_days last{year{y} / month{m} / last_spec{}};
    const sys_days sunday = last - (weekday{last} - Sunday);
    return sunday.time_since_epoch().count() * 86400 + hourSeconds;
}

// The date and time a moment shows, offset seconds east of UTC.
inline platform::LocalTime shownAt(std::int64_t seconds, std::int64_t offset) {
    using namespace std::chrono;
    const sys_seconds local{std::chrono::seconds{seconds + offset}};
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{local - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

inline platform::LocalTime utcReading(std::int64_t seconds) { return shownAt(seconds, 0); }

inline platform::LocalTime europeanReading(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds utc{std::chrono::seconds{seconds}};
    const int y = static_cast<int>(year_month_day{floor<days>(utc)}.year());
    const bool summer = seconds >= changeOver(y, 3) && seconds < changeOver(y, 10);
    return shownAt(seconds, summer ? 2 * hourSeconds : hourSeconds);
}

}  // namespace fsnap::test
