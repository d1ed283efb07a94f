// SPDX-License-Identifier: MIT
// The unified diff of two texts, from its three steps.
#include "diff/unified_diff.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "diff/line_codes.hpp"
#include "diff/search.hpp"
#include "diff/unified_writer.hpp"

namespace fsnap {
namespace {

// Whether diff writes the name in double quotes: a byte that patch would
// take for the end of the name, or for an escape (a backslash, unless it
// separates folders).
bool needsQuotes(std::string_view name, bool backslashSeparates) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative where char
    // is signed, so they need no quotes.
    return std::any_of(name.begin(), name.end(), [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == '"' || (c == '\\' && !backslashSeparates);
    });
}

// The name in double quotes with C escapes. Once a name is quoted, each backslash in it is
// doubled, even one that separates folders.
std::string quoted(std::string_view name) {
    // The two strings run in parallel: the byte found at a position in escaped is written as the
    // letter at that position in letters, so their order must match.
    static constexpr std::string_view escaped = "\a\b\t\n\v\f\r\"\\";
    static constexpr std::string_view letters = "abtnvfr\"\\";
    std::string out = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (const auto at = escaped.find(c); at != std::string_view::npos) {
            out += '\\';
            out += letters[at];
        } else if (byte < 0x20 || byte == 0x7f) {
            // Always three digits, so that a digit following in the name isn't read as part of the
            // escape: byte 1 and then "2" give \0012.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
            out += octal;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string headerLabel(std::string_view name, const HeaderTime& time, bool backslashSeparates) {
    // The sign is written separately, as / and % would each carry it: -330 minutes becomes 330,
    // then 5 and 30, and shows as -0530.
    const int offset = time.offsetMinutes < 0 ? -time.offsetMinutes : time.offsetMinutes;
    char text[80];
    std::snprintf(text, sizeof text, "\t%04d-%02d-%02d %02d:%02d:%02d.%09ld %c%02d%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, time.nanoseconds,
                  time.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return (needsQuotes(name, backslashSeparates) ? quoted(name) : std::string(name)) + text;
}

bool looksBinary(std::string_view bytes) {
    return bytes.substr(0, binaryProbeSize).find('\0') != std::string_view::npos;
}

std::string unifiedDiff(std::string_view oldBytes, std::string_view newBytes, std::string_view oldLabel,
                        std::string_view newLabel, const DiffOptions& options) {
    // codeLines needs texts that differ, and equal ones get no header lines either.
    if (oldBytes == newBytes) return {};
    const CodedLines lines = codeLines(oldBytes, newBytes, contextLines);
    // The lines of context around the compared ones never change.
    std::vector<char> deleted(lines.a.count(), 0);
    std::vector<char> inserted(lines.b.count(), 0);
    const std::size_t aEnd = lines.a.count() - lines.trail;
    const std::size_t bEnd = lines.b.count() - lines.trail;
    if (lines.coded) {
        const ElementChanges changes = changedElements(lines.aCodes, lines.bCodes, options.costLimit);
        std::copy(changes.deleted.begin(), changes.deleted.end(),
                  deleted.begin() + static_cast<std::ptrdiff_t>(lines.lead));
        std::copy(changes.inserted.begin(), changes.inserted.end(),
                  inserted.begin() + static_cast<std::ptrdiff_t>(lines.lead));
    } else {
        // Without codes nothing is paired up: the whole stretch between lead and trail is deleted
        // and inserted anew.
        std::fill(deleted.begin() + static_cast<std::ptrdiff_t>(lines.lead),
                  deleted.begin() + static_cast<std::ptrdiff_t>(aEnd), 1);
        std::fill(inserted.begin() + static_cast<std::ptrdiff_t>(lines.lead),
                  inserted.begin() + static_cast<std::ptrdiff_t>(bEnd), 1);
    }
    return unifiedText(oldLabel, newLabel, lines.a, lines.b, deleted, inserted, lines.firstLine);
}

}  // namespace fsnap
