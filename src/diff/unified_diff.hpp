// SPDX-License-Identifier: MIT
// The difference between two versions of a file, as the unified diff that
// `diff -u` writes and `patch` applies: the lines as codes (line_codes), the
// search for the changes (search), the hunks (unified_writer). Pure
// functions of bytes in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fsnap {

// How many bytes at the start of a file tell whether it is binary.
inline constexpr std::size_t binaryProbeSize = 8192;

// Whether bytes are to be treated as a binary file: a NUL byte among the
// first binaryProbeSize.
bool looksBinary(std::string_view bytes);

// The moment a header line shows: a local date and time, the nanoseconds
// into its second, and the zone's offset from UTC then, in minutes.
struct HeaderTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    long nanoseconds = 0;
    int offsetMinutes = 0;
};

// A label for the "---" or "+++" line as `diff -u` writes it, so that
// `patch` reads the name up to the tab: the name, a tab and the time as
// "YYYY-MM-DD hh:mm:ss.nnnnnnnnn +hhmm". A name holding a tab, a newline, a
// double quote, a backslash or another control character is written in
// double quotes with C escapes, as diff writes it and patch reads it. Where
// the backslash separates folders (backslashSeparates, on Windows) it is no
// part of a name, and a name quoted for nothing else keeps it as it is.
std::string headerLabel(std::string_view name, const HeaderTime& time, bool backslashSeparates = false);

struct DiffOptions {
    // How many edit steps one search for a split may take before it settles
    // for the furthest point found so far; the diff is then still correct but
    // may be longer than the shortest. 0: at least 4096, more for inputs of
    // over 16 million lines (about the square root of their line count).
    std::size_t costLimit = 0;
};

// The unified diff that turns oldBytes into newBytes: empty when they are
// equal; otherwise "--- OLDLABEL" and "+++ NEWLABEL" lines, then hunks with
// three lines of context, merged when their contexts touch. Lines end at LF
// (a CR before it belongs to the line); a last line without LF is followed by
// "\ No newline at end of file". Memory use grows with the number of lines,
// time with it and the number of changes; the cost limit bounds the time on
// inputs that differ throughout.
std::string unifiedDiff(std::string_view oldBytes, std::string_view newBytes, std::string_view oldLabel,
                        std::string_view newLabel, const DiffOptions& options = {});

}  // namespace fsnap
