// SPDX-License-Identifier: MIT
#include "files/snapshot_name.hpp"

#include <array>
#include <cstdio>

#include "platform/platform.hpp"

namespace fsnap {
namespace {

// Builds and reads back the file names of snapshots, a stamp, "_" and the file's own name. Nothing
// is shared between calls, and a name that does not fit gives an empty result, not an error. The
// stamp has a fixed length, so parseSnapshotFileName cuts at a position, not at the first "_", and
// the file's name may itself hold underscores or full stops.
constexpr std::size_t stampLength = 17;

// Days in a month of a shifted year, which is never a leap year.
int daysIn(int month) {
    constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days.at(static_cast<std::size_t>(month - 1));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string formatStamp(const StampFields& fields) {
    char text[32];
    // Two digits are a minimum width: a field of 100 would lengthen the text, and parseStamp would
    // then refuse it.
    std::snprintf(text, sizeof text, "%02d.%02d.%02d.%02d.%02d.%02d", fields.year % 100, fields.month,
                  fields.day, fields.hour, fields.minute, fields.second);
    return text;
}

std::optional<StampFields> parseStamp(std::string_view text) {
    if (text.size() != stampLength) return std::nullopt;
    std::array<int, 6> values{};
    for (std::size_t field = 0; field < values.size(); ++field) {
        // Two digits and a full stop make a step of 3: the day (field 2) is at 6 and 7 with its
        // full stop at 5, and the last field ends at 16.
        const std::size_t at = field * 3;
        if (field > 0 && text[at - 1] != '.') return std::nullopt;
        if (!isDigit(text[at]) || !isDigit(text[at + 1])) return std::nullopt;
        values.at(field) = (text[at] - '0') * 10 + (text[at + 1] - '0');
    }
    const StampFields fields{values[0], values[1], values[2], values[3], values[4], values[5]};
    if (fields.month < 1 || fields.month > 12) return std::nullopt;
    // The month must have passed its check first, since daysIn throws for a month outside 1 to 12.
    if (fields.day < 1 || fields.day > daysIn(fields.month)) return std::nullopt;
    if (fields.hour > 23 || fields.minute > 59 || fields.second > 59) return std::nullopt;
    return fields;
}

std::string snapshotFileName(std::string_view stamp, std::string_view name) {
    std::string fileName(stamp);
    fileName += '_';
    fileName += name;
    return fileName;
}

// The name after the stamp is the file's as the file system compares names
// (on Windows without regard to case).
std::optional<StampFields> parseSnapshotFileName(std::string_view fileName, std::string_view name) {
    // The length is checked first, so that reading the character after the stamp stays in bounds.
    if (fileName.size() < stampLength + 1 || fileName[stampLength] != '_') return std::nullopt;
    if (!platform::sameFileName(fileName.substr(stampLength + 1), name)) return std::nullopt;
    return parseStamp(fileName.substr(0, stampLength));
}

}  // namespace fsnap
