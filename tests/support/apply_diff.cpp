// SPDX-License-Identifier: MIT
#include "apply_diff.hpp"

#include <charconv>

namespace fsnap::test {
namespace {

// Applies a unified diff to the old text and checks its form strictly on the way. The old text is
// split into lines that keep their LF, then each hunk is parsed, placed and compared with those
// lines while the new text is built up. Two positions, oldAt and newAt, carry over from hunk to
// hunk, so hunks must come in ascending order. The first broken rule ends the work with an error
// text.
constexpr std::size_t context = 3;
const std::string_view noNewline = "\\ No newline at end of file";

// Reads a number at the front of text and drops it from text.
bool readNumber(std::string_view& text, std::size_t& number) {
    const char* end = text.data() + text.size();
    const auto [next, ec] = std::from_chars(text.data(), end, number);
    if (ec != std::errc{} || next == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    return true;
}

// Text is shortened only on a match, so a failed try leaves it as it was; readRange relies on this
// for its optional comma.
bool readWord(std::string_view& text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

// "start" or "start,count" at the front of text.
bool readRange(std::string_view& text, std::size_t& start, std::size_t& count) {
    if (!readNumber(text, start)) return false;
    // A missing count means one line: "7" gives start 7 and count 1, while "7,0" gives count 0.
    count = 1;
    return !readWord(text, ",") || readNumber(text, count);
}

struct Header {
    std::size_t oldStart, oldCount, newStart, newCount;
};

bool readHeader(std::string_view text, Header& h) {
    // Each step consumes its part, so the order matters; the final test refuses text after the
    // closing "@@".
    return readWord(text, "@@ -") && readRange(text, h.oldStart, h.oldCount) && readWord(text, " +") &&
           readRange(text, h.newStart, h.newCount) && readWord(text, " @@") && text.empty();
}

// The index at which a range of the header starts; false when a range of
// lines starts at line 0.
bool indexOf(std::size_t start, std::size_t count, std::size_t& index) {
    if (count == 0) {
        index = start;
        return true;
    }
    index = start - 1;
    return start != 0;
}

struct BodyLine {
    char mark;
    std::string text;  // with its LF, unless the diff said it has none
};

}  // namespace

// Keeps each LF, so a last line without one stays distinct: "a\nb" gives "a\n" and "b", and empty
// text gives no lines.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        const std::size_t size = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.emplace_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return lines;
}

AppliedDiff applyUnifiedDiff(std::string_view old, std::string_view diff) {
    AppliedDiff applied;
    if (diff.empty()) {
        applied.bytes = old;
        return applied;
    }
    // Returns the result as far as it got, so bytes and counts may be partial when error is set.
    const auto fail = [&](const std::string& why) {
        applied.error = why;
        return applied;
    };
    if (diff.back() != '\n') return fail("the diff's last line has no LF");
    std::vector<std::string> lines = splitLines(diff);
    // Every line ends in LF after the check above, so this removes just that.
    for (auto& line : lines) line.pop_back();
    if (lines.size() < 3 || lines[0].rfind("--- ", 0) != 0 || lines[1].rfind("+++ ", 0) != 0) {
        return fail("no '--- ' and '+++ ' lines and hunk");
    }

    const std::vector<std::string> oldLines = splitLines(old);
    std::size_t oldAt = 0;  // old's lines used so far
    std::size_t newAt = 0;  // lines written so far
    std::size_t at = 2;
    while (at < lines.size()) {
        Header h{};
        if (!readHeader(lines[at], h)) return fail("not a hunk header: " + lines[at]);
        std::size_t oldIndex = 0;
        std::size_t newIndex = 0;
        if (!indexOf(h.oldStart, h.oldCount, oldIndex) || !indexOf(h.newStart, h.newCount, newIndex)) {
            return fail("a range starts at line 0: " + lines[at]);
        }
        // Only the first hunk may start exactly at oldAt; later ones need at least one untouched
        // line between.
        if (oldIndex < oldAt || (at > 2 && oldIndex == oldAt)) {
            return fail("hunk overlaps or touches the one before: " + lines[at]);
        }
        if (oldIndex > oldLines.size()) return fail("hunk starts past the end: " + lines[at]);
        for (; oldAt < oldIndex; ++oldAt, ++newAt) applied.bytes += oldLines[oldAt];
        // Checked after the copy above, when newAt already counts the untouched lines before the
        // hunk.
        if (newIndex != newAt) return fail("wrong new line number: " + lines[at]);
        const std::string header = lines[at];
        ++at;

        std::vector<BodyLine> body;
        for (; at < lines.size() && !lines[at].empty() && lines[at][0] != '@'; ++at) {
            const std::string& line = lines[at];
            if (line[0] == '\\') {
                if (line != noNewline || body.empty() || body.back().text.back() != '\n') {
                    return fail("misplaced line: " + line);
                }
                // Without its LF this line can match only a last line of old that has none either.
                body.back().text.pop_back();
            } else if (line[0] == ' ' || line[0] == '-' || line[0] == '+') {
                body.push_back({line[0], line.substr(1) + "\n"});
            } else {
                return fail("not a hunk line: " + line);
            }
        }

        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        std::size_t unchanged = 0;  // in a row
        // The body's size stands for "no change seen yet"; the first changed line lowers it to its
        // own index.
        std::size_t lead = body.size();
        for (std::size_t i = 0; i < body.size(); ++i) {
            const BodyLine& line = body[i];
            if (line.mark != '+') {
                if (oldAt >= oldLines.size() || oldLines[oldAt] != line.text) {
                    return fail("line " + std::to_string(oldAt + 1) + " of old is not '" + line.text + "'");
                }
                ++oldAt;
                ++oldCount;
            }
            if (line.mark != '-') {
                applied.bytes += line.text;
                ++newAt;
                ++newCount;
            }
            if (line.mark == ' ') {
                // Changes further apart than twice the context belong in separate hunks.
                if (++unchanged > 2 * context) return fail("more than six unchanged lines in " + header);
            } else {
                lead = std::min(lead, i);
                unchanged = 0;
                ++(line.mark == '-' ? applied.deleted : applied.inserted);
            }
        }
        if (oldCount != h.oldCount || newCount != h.newCount) return fail("wrong line counts in " + header);
        if (lead == body.size()) return fail("no change in " + header);
        if (lead > context || (lead < context && oldIndex != 0))
            return fail("wrong leading context in " + header);
        // Here unchanged holds the run after the last change, which may be short only where old
        // ends.
        if (unchanged > context || (unchanged < context && oldAt != oldLines.size())) {
            return fail("wrong trailing context in " + header);
        }
    }
    for (; oldAt < oldLines.size(); ++oldAt) applied.bytes += oldLines[oldAt];
    return applied;
}

}  // namespace fsnap::test
