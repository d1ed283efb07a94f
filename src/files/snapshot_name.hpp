// SPDX-License-Identifier: MIT
// A snapshot's file name, "<stamp>_<name>", and the stamp inside it,
// "YY.MM.DD.hh.mm.ss": written in one place and read back in the same one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fsnap {

// How many years a stamp counts ahead of the Gregorian year.
inline constexpr int stampYearShift = 543;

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

// The 17-character stamp of the fields, each field two digits.
std::string formatStamp(const StampFields& fields);

// The fields of a valid stamp: exactly 17 characters, two digits a field
// joined by full stops, month 01-12, day within the month (February has 28
// days: no shifted year is a leap year), hour 00-23, minute and second
// 00-59. Anything else gives nothing.
std::optional<StampFields> parseStamp(std::string_view text);

// The file name of a snapshot of name taken at stamp: stamp + "_" + name.
std::string snapshotFileName(std::string_view stamp, std::string_view name);

// The stamp of a snapshot of name, when fileName is exactly a valid stamp,
// "_" and name; nothing otherwise.
std::optional<StampFields> parseSnapshotFileName(std::string_view fileName, std::string_view name);

}  // namespace fsnap
