// SPDX-License-Identifier: MIT
// A keep policy ("10,24h,30d,12m,10y"): which snapshots of a file to keep
// when thinning its history. Pure functions of plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"

namespace fsnap {

struct PolicyTerm {
    enum class Unit {
        newest,  // "N": the N newest snapshots
        hour,    // "Nh": the newest of each of the last N hours that hold one
        day,     // "Nd"
        week,    // "Nw": weeks from Monday to Sunday
        month,   // "Nm"
        year,    // "Ny"
    };
    Unit unit = Unit::newest;
    std::uint32_t count = 0;  // 1 to 1,000,000

    friend bool operator==(const PolicyTerm&, const PolicyTerm&) = default;
};

// The largest count a term may have.
inline constexpr std::uint32_t maxPolicyCount = 1'000'000;

// A policy is the terms it ORs: a snapshot that any term keeps is kept;
// then, with a size, the oldest of those are dropped until the rest fit.
struct Policy {
    std::vector<PolicyTerm> terms;
    // The most bytes the kept snapshots may add up to ("500MiB"); none
    // for no bound.
    std::optional<std::uint64_t> size;

    friend bool operator==(const Policy&, const Policy&) = default;
};

// Reads a policy: terms separated by single commas, each a whole number
// from 1 to 1,000,000 written without sign or leading zero, then nothing or
// one of h, d, w, m, y; or, once at most, such a number and KiB, MiB, GiB or
// TiB, the size. Anything else gives nothing.
std::optional<Policy> parsePolicy(std::string_view text);

// Which snapshots the policy keeps, given the local reading of each one's
// time, oldest first: one flag for each. A period term keeps, for each of
// the last N periods that hold a snapshot, counted back from the newest
// snapshot, the newest snapshot of that period. Periods are calendar
// periods of the readings: an hour is a date and an hour of the clock, so
// the hour repeated when daylight saving ends is one; weeks run from Monday
// to Sunday. A policy of a size alone keeps them all (its size is weighed
// by keptWithinSize). The newest snapshot is always kept.
std::vector<bool> keptBy(const Policy& policy, const std::vector<platform::LocalTime>& times);

// One snapshot weighed against a size, among those of one or more
// histories.
struct WeighedSnapshot {
    std::int64_t time = 0;   // its time, in any unit that orders them
    std::uint64_t size = 0;  // its byte length
    bool kept = false;       // chosen by the policy's terms (keptBy)
    bool newest = false;     // the newest of its history: never dropped
};

// Which snapshots stay kept under size: those kept already, less the
// oldest of them (by time, then by position), one by one, until the sizes
// of the rest add up to at most size. A history's newest is never dropped,
// even when it alone is larger.
std::vector<bool> keptWithinSize(std::uint64_t size, const std::vector<WeighedSnapshot>& snapshots);

}  // namespace fsnap
