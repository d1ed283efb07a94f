// SPDX-License-Identifier: MIT
// When a snapshot was taken, and the arithmetic of times around it.
#include "files/snapshot_time.hpp"
#include "platform/clock.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace fsnap {
namespace {

bool sameReading(const platform::LocalTime& a, const platform::LocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

}  // namespace

std::int64_t secondsOf(std::int64_t nanoseconds) {
    return nanoseconds / nanosecondsPerSecond - (nanoseconds % nanosecondsPerSecond < 0 ? 1 : 0);
}

std::int64_t dayNumber(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / month / day};
    return date.time_since_epoch().count();
}

std::int64_t asIfUtc(const platform::LocalTime& local) {
    return dayNumber(local.year, local.month, local.day) * secondsPerDay + std::int64_t{local.hour} * 3600 +
           std::int64_t{local.minute} * 60 + local.second;
}

bool sameMoment(std::int64_t existing, std::int64_t begun, std::int64_t now) {
    const std::int64_t existingSecond = secondsOf(existing);
    return existingSecond >= secondsOf(begun) - 1 && existingSecond <= secondsOf(now);
}

std::vector<std::int64_t> momentsReadingAs(const platform::LocalTime& local, const LocalReading& reading) {
    const std::int64_t utc = asIfUtc(local);
    // The zone's offsets around that time: a change of offset never comes
    // twice within two days.
    std::vector<std::int64_t> offsets;
    for (const std::int64_t probe : {utc - secondsPerDay, utc, utc + secondsPerDay}) {
        const std::int64_t offset = asIfUtc(reading(probe)) - probe;
        if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) offsets.push_back(offset);
    }
    std::vector<std::int64_t> moments;
    std::vector<std::int64_t> skipped;
    for (const std::int64_t offset : offsets) {
        const std::int64_t moment = utc - offset;
        (sameReading(reading(moment), local) ? moments : skipped).push_back(moment);
    }
    if (moments.empty()) moments = skipped;
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    return moments;
}

std::int64_t snapshotTime(const StampFields& stamp, std::int64_t modified, const LocalReading& reading) {
    const std::int64_t modifiedSecond = secondsOf(modified);
    // The stamp's year is the last two digits of a year counted 543 ahead;
    // its century is one of the three around the modification time's.
    const int shiftedYear = reading(modifiedSecond).year + stampYearShift;
    const int century = shiftedYear / 100 - (shiftedYear < 0 ? 1 : 0);
    bool found = false;
    std::int64_t nearest = 0;
    const auto consider = [&](const platform::LocalTime& local) {
        for (const std::int64_t moment : momentsReadingAs(local, reading)) {
            if (!found || std::llabs(moment - modifiedSecond) < std::llabs(nearest - modifiedSecond))
                nearest = moment;
            found = true;
        }
    };
    for (int c = century - 1; c <= century + 1; ++c) {
        const int year = c * 100 + stamp.year - stampYearShift;
        consider({year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second});
        // No shifted year is a leap year, so 29 February is stamped 1 March.
        if (stamp.month == 3 && stamp.day == 1 && std::chrono::year{year}.is_leap())
            consider({year, 2, 29, stamp.hour, stamp.minute, stamp.second});
    }
    return nearest * nanosecondsPerSecond;
}

}  // namespace fsnap
