// SPDX-License-Identifier: MIT
// Keep policies: reading one from its text, and which snapshots it keeps.
#include "files/policy.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <unordered_set>

#include "files/snapshot_time.hpp"
#include "platform/clock.hpp"

namespace fsnap {
namespace {

using Unit = PolicyTerm::Unit;

// A count as a term writes it: 1 to 1,000,000 without sign or leading
// zero.
std::optional<std::uint32_t> parseCount(std::string_view text) {
    // Seven digits at most: 1,000,000 has seven.
    if (text.empty() || text.size() > 7 || text.front() == '0') return std::nullopt;
    std::uint32_t count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (count > maxPolicyCount) return std::nullopt;
    return count;
}

// A size term, "500MiB": a count and a binary unit spelled out (a lone "m"
// already counts months).
std::optional<std::uint64_t> parseSize(std::string_view text) {
    constexpr std::array<std::string_view, 4> units{"KiB", "MiB", "GiB", "TiB"};
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (!text.ends_with(units.at(i))) continue;
        const auto count = parseCount(text.substr(0, text.size() - units.at(i).size()));
        if (!count) return std::nullopt;
        return std::uint64_t{*count} << (10 * (i + 1));
    }
    return std::nullopt;
}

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
    const auto count = parseCount(text);
    if (!count) return std::nullopt;
    term.count = *count;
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
    std::vector<bool> kept(times.size(), policy.terms.empty() && policy.size.has_value());
    for (const auto& term : policy.terms) markKept(term, times, kept);
    if (!kept.empty()) kept.back() = true;
    return kept;
}

std::vector<bool> keptWithinSize(std::uint64_t size, const std::vector<WeighedSnapshot>& snapshots) {
    std::vector<bool> kept(snapshots.size());
    std::vector<std::size_t> order;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        kept[i] = snapshots[i].kept || snapshots[i].newest;
        if (!kept[i]) continue;
        total += snapshots[i].size;
        if (!snapshots[i].newest) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return snapshots[a].time < snapshots[b].time; });
    for (const std::size_t i : order) {
        if (total <= size) break;
        kept[i] = false;
        total -= snapshots[i].size;
    }
    return kept;
}

std::optional<Policy> parsePolicy(std::string_view text) {
    Policy policy;
    for (;;) {
        const std::size_t comma = text.find(',');
        if (const auto size = parseSize(text.substr(0, comma))) {
            if (policy.size) return std::nullopt;
            policy.size = size;
        } else {
            const auto term = parseTerm(text.substr(0, comma));
            if (!term) return std::nullopt;
            policy.terms.push_back(*term);
        }
        if (comma == std::string_view::npos) return policy;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace fsnap
