// SPDX-License-Identifier: MIT
// The snapshot stamp.
#include "stamp.hpp"

#include <chrono>

namespace fsnap {

StampFields shiftedStamp(const platform::LocalTime& time) {
    using namespace std::chrono;
    // A year_month_day whose day is past the month's end converts to the day
    // that many days on, which is the normalisation the stamp needs.
    const year_month_day shifted{sys_days{year{time.year + stampYearShift} / time.month / time.day}};
    return {static_cast<int>(shifted.year()) % 100,
            static_cast<int>(static_cast<unsigned>(shifted.month())),
            static_cast<int>(static_cast<unsigned>(shifted.day())),
            time.hour,
            time.minute,
            time.second};
}

std::string formatStamp(const platform::LocalTime& time) { return formatStamp(shiftedStamp(time)); }

std::string dateTimeNow() { return formatStamp(platform::localTimeNow()); }

std::string dateTimeNextSecond() {
    constexpr std::int64_t perSecond = 1'000'000'000;
    const std::int64_t intoSecond = platform::nowNanoseconds() % perSecond;
    // A millisecond past the turn of the second, so that the clock has
    // surely moved on.
    platform::sleepMilliseconds(static_cast<unsigned>((perSecond - intoSecond) / 1'000'000 + 1));
    return dateTimeNow();
}

}  // namespace fsnap
