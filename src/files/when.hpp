// SPDX-License-Identifier: MIT
// The moment an --at names ("2024-03-04 14:00", "yesterday's" 09:30, a
// stamp, "2h" back from now), and which snapshot of a history was the one
// in place then. Pure functions of plain values: the clock and the time
// zone come in as arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/history.hpp"
#include "files/snapshot_time.hpp"
#include "platform/clock.hpp"

namespace fsnap {

struct WhenReading {
    enum class Problem {
        none,        // moment is the moment named
        unreadable,  // no form reads it, or it names a local time the clock skips
        future,      // it names a moment after now
    };
    Problem problem = Problem::none;
    std::int64_t moment = 0;  // seconds since 1970
};

// Reads WHEN, given now (seconds since 1970) and the time zone:
// "YYYY-MM-DD hh:mm[:ss]" (or with "T" between), a local date and time;
// "YYYY-MM-DD", the end of that day (23:59:59), or now when it is today;
// "hh:mm[:ss]", the latest such time of day not after now; a stamp
// "YY.MM.DD.hh.mm.ss", the moment it names in the century nearest now; a
// span back from now, a whole number and s, min, h, d or w (a day being
// 86,400 seconds). A local time the clock repeats is its earlier moment.
WhenReading readWhen(std::string_view text, std::int64_t now, const LocalReading& reading);

// A moment as lines show it: its local "YYYY-MM-DD hh:mm:ss".
std::string momentText(std::int64_t moment, const LocalReading& reading = platform::localTimeAt);

// The position of the snapshot in place at moment (seconds): the newest
// whose time is not after it (one exactly at it counts); nothing when
// every snapshot is later. snapshots are oldest first (findSnapshots).
std::optional<std::size_t> snapshotAt(const std::vector<SnapshotInfo>& snapshots, std::int64_t moment);

}  // namespace fsnap
