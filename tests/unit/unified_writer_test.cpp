// SPDX-License-Identifier: MIT
// The diff's last step: changed lines in, hunks out, in diff -u's shape.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff/unified_writer.hpp"

namespace fsnap {
namespace {

using Flags = std::vector<char>;

// Lines "1" to "count", each with its LF.
std::string numbered(std::size_t count) {
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
    return text;
}

// The same text with the lines (from 1) in changed flagged.
Flags flagged(std::size_t count, const std::vector<std::size_t>& changed) {
    Flags flags(count, 0);
    for (const std::size_t line : changed) flags[line - 1] = 1;
    return flags;
}

TEST(UnifiedWriter, WritesHunksWithTheirContext) {
    const std::string twenty = numbered(20);
    const struct {
        const char* title;
        std::string a;
        std::string b;
        Flags deleted;
        Flags inserted;
        std::size_t firstLine;
        std::string hunks;
    } cases[] = {
        {"one line replaced", twenty, twenty, flagged(20, {10}), flagged(20, {10}), 0,
         "@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-10\n+10\n 11\n 12\n 13\n"},
        // Six lines apart, the contexts touch: one hunk. (Each line is
        // replaced by itself: the writer goes by the flags alone.)
        {"changes six lines apart", twenty, twenty, flagged(20, {5, 12}), flagged(20, {5, 12}), 0,
         "@@ -2,14 +2,14 @@\n 2\n 3\n 4\n-5\n+5\n 6\n 7\n 8\n 9\n 10\n 11\n-12\n+12\n 13\n 14\n 15\n"},
        // Seven apart, two.
        {"changes seven lines apart", twenty, twenty, flagged(20, {5, 13}), flagged(20, {5, 13}), 0,
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+5\n 6\n 7\n 8\n@@ -10,7 +10,7 @@\n 10\n 11\n 12\n-13\n+13\n 14\n "
         "15\n 16\n"},
        // The lines shown start further on in their texts.
        {"lines from line 101", "1\n", "1\n2\n", flagged(1, {}), flagged(2, {2}), 100,
         "@@ -101 +101,2 @@\n 1\n+2\n"},
        {"deleted at the start", "a\nb\n", "b\n", flagged(2, {1}), flagged(1, {}), 0,
         "@@ -1,2 +1 @@\n-a\n b\n"},
        {"last line without LF", "a\nb", "a\nc", flagged(2, {2}), flagged(2, {2}), 0,
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The lines left unchanged pair up, as the writer takes for granted.
        ASSERT_EQ(std::count(c.deleted.begin(), c.deleted.end(), 0),
                  std::count(c.inserted.begin(), c.inserted.end(), 0));
        const Lines a = splitLines(c.a, 0, c.a.size());
        const Lines b = splitLines(c.b, 0, c.b.size());
        EXPECT_EQ(unifiedText("old", "new", a, b, c.deleted, c.inserted, c.firstLine),
                  "--- old\n+++ new\n" + c.hunks);
    }
}

}  // namespace
}  // namespace fsnap
