// SPDX-License-Identifier: MIT
#include "files/policy.hpp"

namespace fsnap {
namespace {

std::optional<PolicyTerm> parseTerm(std::string_view text) {
    using Unit = PolicyTerm::Unit;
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

}  // namespace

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
