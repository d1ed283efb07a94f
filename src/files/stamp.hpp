// SPDX-License-Identifier: MIT
// The snapshot stamp, "YY.MM.DD.hh.mm.ss": the local date and time with the
// year counted 543 ahead, written in one place and read back in the same
// one, and the clock that gives the stamp of now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace fsnap {

// How many years a stamp counts ahead of the Gregorian year.
inline constexpr int stampYearShift = 543;

// How many characters a stamp has.
inline constexpr std::size_t stampLength = 17;

// The fields of a stamp as written: the year is its last two digits (the
// year counted 543 ahead), the rest as on a clock.
struct StampFields {
    int year = 0;  // 0-99
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const StampFields&, const StampFields&) = default;
};

// The 17-character text of the fields, each field two digits.
std::string stampText(const StampFields& fields);

// The fields of a valid stamp: exactly 17 characters, two digits a field
// joined by full stops, month 01-12, day within the month (February has 28
// days: no shifted year is a leap year), hour 00-23, minute and second
// 00-59. Anything else gives nothing.
std::optional<StampFields> parseStamp(std::string_view text);

// The stamp's fields for a broken-down local date and time: the year grows
// by 543 and the date is then normalised (29 February becomes 1 March, since
// no shifted year is a leap year); the time of day is kept as it is.
StampFields stampFieldsOf(const platform::LocalTime& time);

// The stamp for a broken-down local date and time: stampText(stampFieldsOf).
std::string stampOf(const platform::LocalTime& time);

// The stamp for the current local date and time, by the platform's clock.
std::string dateTimeNow();

// The stamp of the second (since 1970, UTC) on the local clock.
std::string stampAt(std::int64_t second);

}  // namespace fsnap
