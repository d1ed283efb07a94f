// SPDX-License-Identifier: MIT
// Reading an --at's WHEN, and the snapshot in place at a moment.
#include "files/when.hpp"
#include "platform/clock.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace fsnap {
namespace {

using Problem = WhenReading::Problem;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number written by exactly count digits at text[at].
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // A stretch that would run past the end of text gives nothing, so the loop below can index
    // text without further checks.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        // Takes the digits from the left: "14" goes 0, 1, 14. The callers in this file ask for
        // four digits at most, so an int cannot overflow.
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "YYYY-MM-DD" as a date, the time of day left at midnight.
std::optional<platform::LocalTime> readDate(std::string_view text) {
    // The fixed length and the two hyphens are settled before any number is read. "2024-3-04" has
    // nine characters and is refused here; months and days need their leading zero.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{unsigned(*month)},
                                           std::chrono::day{unsigned(*day)}};
    // Catches days the month does not have, which the range checks above let through: 2023-02-29
    // is refused, 2024-02-29 is taken.
    if (!date.ok()) return std::nullopt;
    return platform::LocalTime{*year, *month, *day, 0, 0, 0};
}

// "hh:mm" or "hh:mm:ss" into the time of day of local.
bool readTimeOfDay(std::string_view text, platform::LocalTime& local) {
    if (text.size() != 5 && text.size() != 8) return false;
    if (text[2] != ':' || (text.size() == 8 && text[5] != ':')) return false;
    const auto hour = digits(text, 0, 2);
    const auto minute = digits(text, 3, 2);
    // Missing seconds count as 0, so "09:30" reads as 09:30:00.
    const auto second = text.size() == 8 ? digits(text, 6, 2) : std::optional<int>{0};
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return false;
    // local is written only after every part has passed, so a refused text leaves the caller's
    // value as it was.
    local.hour = *hour;
    local.minute = *minute;
    local.second = *second;
    return true;
}

bool sameReading(const platform::LocalTime& a, const platform::LocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// The earliest moment that reads as local; nothing for a time the clock
// skips.
std::optional<std::int64_t> momentOf(const platform::LocalTime& local, const LocalReading& reading) {
    const std::vector<std::int64_t> moments = momentsReadingAs(local, reading);
    // The first moment is read back through the clock and must give the same six fields. A
    // candidate that reads differently means that local never showed on the clock.
    if (moments.empty() || !sameReading(reading(moments.front()), local)) return std::nullopt;
    return moments.front();
}

// A span back from now: digits and s, min, h, d or w.
std::optional<std::int64_t> readSpan(std::string_view text) {
    // No unit here is the ending of another, so at most one can match and their order does not
    // matter.
    constexpr std::array<std::pair<std::string_view, std::int64_t>, 5> units{
        {{"min", 60}, {"s", 1}, {"h", 3600}, {"d", secondsPerDay}, {"w", 7 * secondsPerDay}}};
    for (const auto& [unit, seconds] : units) {
        if (!text.ends_with(unit)) continue;
        const std::string_view number = text.substr(0, text.size() - unit.size());
        // Nine digits at most: beyond that lies no history.
        if (number.empty() || number.size() > 9) return std::nullopt;
        std::int64_t count = 0;
        for (const char c : number) {
            if (!isDigit(c)) return std::nullopt;
            count = count * 10 + (c - '0');
        }
        // "90min" gives 90 * 60 = 5400. The largest product, 999,999,999 weeks, is about 6 * 10^14
        // seconds and fits easily in 64 bits.
        return count * seconds;
    }
    return std::nullopt;
}

// A moment equal to now is not in the future. The future case still hands the moment back.
WhenReading named(std::optional<std::int64_t> moment, std::int64_t now) {
    if (!moment) return {Problem::unreadable, 0};
    if (*moment > now) return {Problem::future, *moment};
    return {Problem::none, *moment};
}

// A stamp's moment in the century that puts it nearest now.
std::optional<std::int64_t> stampMoment(const StampFields& stamp, std::int64_t now,
                                        const LocalReading& reading) {
    // The century is sought in shifted years, as stamps are written. With the shift of 543 that
    // the usage text gives, a now in 2024 is 2567, so centuries 24, 25 and 26 are tried; stamp
    // year 67 then means 1924, 2024 or 2124, and 2024 is nearest.
    const int shiftedYear = reading(now).year + stampYearShift;
    std::optional<std::int64_t> nearest;
    for (int century = shiftedYear / 100 - 1; century <= shiftedYear / 100 + 1; ++century) {
        const int year = century * 100 + stamp.year - stampYearShift;
        const auto moment =
            momentOf({year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second}, reading);
        // A century in which the stamp names no moment is passed over. On equal distance the
        // earlier century stays, because the comparison is strict.
        if (moment && (!nearest || std::llabs(*moment - now) < std::llabs(*nearest - now))) nearest = moment;
    }
    return nearest;
}

}  // namespace

WhenReading readWhen(std::string_view text, std::int64_t now, const LocalReading& reading) {
    // A span ends in a letter and the other forms in a digit, so trying spans first takes nothing
    // from them. The count has no sign, so the result is never after now.
    if (const auto span = readSpan(text)) return named(now - *span, now);
    if (const auto stamp = parseStamp(text)) return named(stampMoment(*stamp, now, reading), now);
    if (const auto date = readDate(text.substr(0, 10))) {
        platform::LocalTime local = *date;
        if (text.size() == 10) {
            const platform::LocalTime today = reading(now);
            if (today.year == local.year && today.month == local.month && today.day == local.day)
                return {Problem::none, now};
            // A date alone stands for its last second. Today was answered with now above, since
            // its last second would normally still lie ahead and be reported as future.
            local.hour = 23;
            local.minute = 59;
            local.second = 59;
            return named(momentOf(local, reading), now);
        }
        if (text.size() < 11 || (text[10] != ' ' && text[10] != 'T') ||
            !readTimeOfDay(text.substr(11), local))
            return {Problem::unreadable, 0};
        return named(momentOf(local, reading), now);
    }
    // Starts from today's local date; only the time of day is replaced by what text says.
    platform::LocalTime local = reading(now);
    if (!readTimeOfDay(text, local)) return {Problem::unreadable, 0};
    auto moment = momentOf(local, reading);
    // At 08:00, "09:30" means yesterday's 09:30. A time that today's clock skips has no moment,
    // takes no step back and ends as unreadable.
    if (moment && *moment > now) {
        // Today's is still to come: yesterday's.
        const std::chrono::year_month_day yesterday{
            std::chrono::sys_days{std::chrono::days{dayNumber(local.year, local.month, local.day) - 1}}};
        // The step back went through a day count, so it crosses months and years: the day before
        // 2024-03-01 is 2024-02-29.
        local.year = static_cast<int>(yesterday.year());
        local.month = static_cast<int>(static_cast<unsigned>(yesterday.month()));
        local.day = static_cast<int>(static_cast<unsigned>(yesterday.day()));
        moment = momentOf(local, reading);
    }
    return named(moment, now);
}

std::string momentText(std::int64_t moment, const LocalReading& reading) {
    const platform::LocalTime local = reading(moment);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day,
                  local.hour, local.minute, local.second);
    return text;
}

std::optional<std::size_t> snapshotAt(const std::vector<SnapshotInfo>& snapshots, std::int64_t moment) {
    std::optional<std::size_t> at;
    // The loop runs to the end and keeps the last match, which is the newest only because the list
    // is oldest first. Of several snapshots with the same time, the last in the list wins.
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (secondsOf(snapshots[i].time) <= moment) at = i;
    return at;
}

}  // namespace fsnap
