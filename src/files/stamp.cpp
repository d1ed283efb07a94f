// SPDX-License-Identifier: MIT
// The snapshot stamp: its text, its parse, and the clock's stamps.
#include "files/stamp.hpp"

#include <array>
#include <chrono>
#include <cstdio>

#include "files/snapshot_time.hpp"
#include "platform/clock.hpp"

namespace fsnap {
namespace {

// Days in a month of a shifted year, which is never a leap year.
int daysIn(int month) {
    constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days.at(static_cast<std::size_t>(month - 1));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string stampText(const StampFields& fields) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d.%02d.%02d.%02d", fields.year % 100, fields.month,
                  fields.day, fields.hour, fields.minute, fields.second);
    return text;
}

std::optional<StampFields> parseStamp(std::string_view text) {
    if (text.size() != stampLength) return std::nullopt;
    std::array<int, 6> values{};
    for (std::size_t field = 0; field < values.size(); ++field) {
        const std::size_t at = field * 3;
        if (field > 0 && text[at - 1] != '.') return std::nullopt;
        if (!isDigit(text[at]) || !isDigit(text[at + 1])) return std::nullopt;
        values.at(field) = (text[at] - '0') * 10 + (text[at + 1] - '0');
    }
    const StampFields fields{values[0], values[1], values[2], values[3], values[4], values[5]};
    if (fields.month < 1 || fields.month > 12) return std::nullopt;
    if (fields.day < 1 || fields.day > daysIn(fields.month)) return std::nullopt;
    if (fields.hour > 23 || fields.minute > 59 || fields.second > 59) return std::nullopt;
    return fields;
}

StampFields stampFieldsOf(const platform::LocalTime& time) {
    using namespace std::chrono;
    // A day past the month's end counts on into the next month, which is the
    // normalisation the stamp needs.
    const year_month_day shifted{sys_days{days{dayNumber(time.year + stampYearShift, time.month, time.day)}}};
    return {static_cast<int>(shifted.year()) % 100,
            static_cast<int>(static_cast<unsigned>(shifted.month())),
            static_cast<int>(static_cast<unsigned>(shifted.day())),
            time.hour,
            time.minute,
            time.second};
}

std::string stampOf(const platform::LocalTime& time) { return stampText(stampFieldsOf(time)); }

std::string dateTimeNow() { return stampOf(platform::localTimeNow()); }

std::string stampAt(std::int64_t second) { return stampOf(platform::localTimeAt(second)); }

}  // namespace fsnap
