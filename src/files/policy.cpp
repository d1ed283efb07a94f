// SPDX-License-Identifier: MIT
// Keep policies: reading one from its text, and which snapshots it keeps.
#include "files/policy.hpp"

#include <chrono>
#include <unordered_set>

#include "files/snapshot_time.hpp"

namespace fsnap {
namespace {

using Unit = PolicyTerm::Unit;

std::optional<PolicyTerm> parseTerm(std::string_view text) {
    PolicyTerm term;
    if (!text.empty()) {
        switch (text.back()) {
            case 'h':
                term.unit = Unit::hour;
                break;
            case 'd':
                term.unit = Unit::day;
                break;
            case 'w':
                term.unit = Unit::week;
                break;
            case 'm':
                term.unit = Unit::month;
                break;
            case 'y':
                term.unit = Unit::year;
                break;
            default:
                break;
        }
        if (term.unit != Unit::newest) text.remove_suffix(1);
    }
    // Seven digits at most: 1,000,000 has seven.
    if (text.empty() || text.size() > 7 || text.front() == '0') return std::nullopt;
    std::uint32_t count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (count > maxPolicyCount) return std::nullopt;
    term.count = count;
    return term;
}

// The days since 1970 of a reading's date.
std::int64_t dayOf(const platform::LocalTime& time) { return dayNumber(time.year, time.month, time.day); }

// A number that names the period of unit a reading falls in: equal for
// readings in one period, different for readings in different ones.
std::int64_t periodOf(Unit unit, const platform::LocalTime& time) {
    switch (unit) {
        case Unit::newest:
            break;
        case Unit::hour:
            return dayOf(time) * 24 + time.hour;
        case Unit::day:
            return dayOf(time);
        case Unit::week: {
            // The Monday that starts the week.
            const std::int64_t day = dayOf(time);
            const std::chrono::weekday weekday{std::chrono::sys_days{std::chrono::days{day}}};
            return day - static_cast<std::int64_t>(weekday.iso_encoding() - 1);
        }
        case Unit::month:
            return std::int64_t{time.year} * 12 + time.month;
        case Unit::year:
            return time.year;
    }
    return 0;
}

// Marks what one term keeps, walking back from the newest snapshot: the
// count newest, or the first snapshot met in each of the first count
// periods met.
void markKept(const PolicyTerm& term, const std::vector<platform::LocalTime>& times,
              std::vector<bool>& kept) {
    const std::size_t size = times.size();
    if (term.unit == Unit::newest) {
        for (std::size_t i = 0; i < size && i < term.count; ++i) kept[size - 1 - i] = true;
        return;
    }
    std::unordered_set<std::int64_t> seen;
    for (std::size_t i = size; i-- > 0 && seen.size() < term.count;)
        if (seen.insert(periodOf(term.unit, times[i])).second) kept[i] = true;
}

}  // namespace

std::vector<bool> keptBy(const Policy& policy, const std::vector<platform::LocalTime>& times) {
    std::vector<bool> kept(times.size(), false);
    for (const auto& term : policy.terms) markKept(term, times, kept);
    if (!kept.empty()) kept.back() = true;
    return kept;
}

std::optional<Policy> parsePolicy(std::string_view text) {
    Policy policy;
    for (;;) {
        const std::size_t comma = text.find(',');
        const auto term = parseTerm(text.substr(0, comma));
        if (!term) return std::nullopt;
        policy.terms.push_back(*term);
        if (comma == std::string_view::npos) return policy;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace fsnap
