// SPDX-License-Identifier: MIT
// The unified diff: every diff must turn the old text into the new one when
// applied, keep the shape diff -u gives it and, where the cost limit does not
// cut the search short, change as few lines as possible.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apply_diff.hpp"
#include "diff/unified_diff.hpp"
#include "lcs.hpp"

namespace fsnap {
namespace {

using test::applyUnifiedDiff;
using test::splitLines;

// Lines "line 1" to "line count", each with its LF.
std::string numberedLines(std::size_t count) {
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// text with whole line number (from 1) replaced.
std::string replaceLine(std::string text, std::size_t number, const std::string& line) {
    std::size_t begin = 0;
    // One past the LF is where the next line starts, so after number - 1 rounds begin stands on
    // the wanted line. The text must have that many lines: past the last LF find gives npos, and
    // npos + 1 wraps round to 0.
    for (std::size_t i = 1; i < number; ++i) begin = text.find('\n', begin) + 1;
    const std::size_t end = text.find('\n', begin);
    // The LF at end is left in place, so line is passed without one and the number of lines stays
    // the same.
    return text.replace(begin, end - begin, line);
}

// The fewest lines any diff of a and b deletes and inserts, from their
// longest common subsequence of lines.
std::size_t fewestChanges(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = splitLines(a);
    const std::vector<std::string> y = splitLines(b);
    // Common lines stay, the rest of a is deleted and the rest of b inserted. With 5 lines in a, 4
    // in b and 3 in common that is 5 + 4 - 2 * 3 = 3 changes.
    return x.size() + y.size() - 2 * test::longestCommonSubsequence(x, y);
}

// Checks that diff turns a into b and has diff -u's shape.
testing::AssertionResult turnsInto(const std::string& a, const std::string& b, const std::string& diff) {
    // Equal texts must give no output at all, not even the two header lines, so this case is
    // settled before the header is looked for.
    if (a == b) {
        if (diff.empty()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "equal texts gave a diff:\n" << diff;
    }
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a starts-with test. The labels are part of it, so the diff must have been made
    // with "old" and "new".
    if (diff.rfind("--- old\n+++ new\n@@ ", 0) != 0) {
        return testing::AssertionFailure() << "no header lines:\n" << diff;
    }
    const test::AppliedDiff applied = applyUnifiedDiff(a, diff);
    if (!applied.error.empty()) return testing::AssertionFailure() << applied.error << " in:\n" << diff;
    // A diff can be well formed and still lead to the wrong text, so the result is compared byte
    // for byte. That also catches an LF gained or lost at the end.
    if (applied.bytes != b) {
        return testing::AssertionFailure()
               << "applied, it gives '" << applied.bytes << "' instead of '" << b << "':\n"
               << diff;
    }
    return testing::AssertionSuccess();
}

// Two texts without an expected diff: the result is judged by applying it, so a case holds
// whichever of several correct diffs is chosen.
struct EditCase {
    const char* title;
    std::string a;
    std::string b;
};

// Must stay above the two tables: globals of one source file are initialised in the order they are
// defined, and both tables copy this text while they are built.
const std::string twenty = numberedLines(20);

const EditCase editCases[] = {
    {"both empty", "", ""},
    {"identical", "a\nb\n", "a\nb\n"},
    {"empty to text", "", "a\nb\n"},
    {"text to empty", "a\nb\n", ""},
    {"empty to a line without LF", "", "a"},
    {"a line without LF to empty", "a", ""},
    {"only the LF added at the end", "a\nb", "a\nb\n"},
    {"only the LF removed at the end", "a\nb\n", "a\nb"},
    {"last line changed, neither with LF", "a\nb", "a\nc"},
    {"both without LF, change before", "a\nb\nc\nd\ne", "A\nb\nc\nd\ne"},
    {"a line added after one without LF", "a", "a\nb"},
    {"a line added after one without LF, none after", "a", "a\nb\n"},
    {"a single CR as the last line", "a\n\r", "a\n"},
    {"CR LF lines", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"},
    {"CR LF to LF", "a\r\nb\r\n", "a\nb\n"},
    {"CR LF, last line without LF", "a\r\nb\r\nc", "a\r\nb\r\nC"},
    {"additions at start", "c\nd\n", "a\nb\nc\nd\n"},
    {"additions in the middle", "a\nd\n", "a\nb\nc\nd\n"},
    {"additions at the end", "a\nb\n", "a\nb\nc\nd\n"},
    {"deletions at start", "a\nb\nc\nd\n", "c\nd\n"},
    {"deletions in the middle", "a\nb\nc\nd\n", "a\nd\n"},
    {"deletions at the end", "a\nb\nc\nd\n", "a\nb\n"},
    {"change at start", twenty, replaceLine(twenty, 1, "first")},
    {"change in the middle", twenty, replaceLine(twenty, 10, "middle")},
    {"change at the end", twenty, replaceLine(twenty, 20, "last")},
    {"changes six lines apart share a hunk", twenty, replaceLine(replaceLine(twenty, 2, "x"), 9, "y")},
    {"changes seven lines apart get two hunks", twenty, replaceLine(replaceLine(twenty, 2, "x"), 10, "y")},
    {"changes in every other line", twenty,
     replaceLine(replaceLine(replaceLine(twenty, 5, "x"), 7, "y"), 9, "z")},
    {"a changed line shares its start and end with the old one", "abc\nxyz\n", "abXc\nxyz\n"},
    {"lines end alike but start differently", "xa\nb\n", "ya\nb\n"},
    {"old is the start of new, in the middle of a line", "a\nbc", "a\nbcd\n"},
    {"repeated lines", "a\na\na\nb\na\na\n", "a\nb\na\nb\na\n"},
    {"empty lines", "\n\n\n", "\n\nx\n\n"},
    {"lines that look like diff lines", "--- a\n+++ b\n@@ -1 +1 @@\n", "-- a\n++ b\n@@ -1 +1 @@\n\\ x\n"},
    {"a NUL byte in a line", std::string("a\n\0\nb\n", 6), "a\nb\n"},
    {"nothing in common", "a\nb\nc\n", "d\ne\nf\ng\n"},
};

TEST(UnifiedDiff, TurnsTheOldTextIntoTheNew) {
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.title);
        EXPECT_TRUE(turnsInto(c.a, c.b, unifiedDiff(c.a, c.b, "old", "new")));
        // The same pair the other way round: insertions become deletions, and an LF missing from
        // the new text is then missing from the old one.
        EXPECT_TRUE(turnsInto(c.b, c.a, unifiedDiff(c.b, c.a, "old", "new")));
    }
}

// Here the diff is fixed to the byte. That pins down what applying it cannot tell: which of
// several equally short diffs is chosen, how much context is shown and how the ranges are written.
struct ExactCase {
    const char* title;
    std::string a;
    std::string b;
    std::string diff;
};

// As diff -u --label old --label new writes them.
const ExactCase exactCases[] = {
    {"one line changed", "a\nb\nc\n", "a\nB\nc\n", "--- old\n+++ new\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
    {"from empty", "", "x\n", "--- old\n+++ new\n@@ -0,0 +1 @@\n+x\n"},
    {"to empty", "x\ny\n", "", "--- old\n+++ new\n@@ -1,2 +0,0 @@\n-x\n-y\n"},
    {"LF added to the last line", "a\nb", "a\nb\n",
     "--- old\n+++ new\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
    {"context line without LF", "a\nb\nc", "A\nb\nc",
     "--- old\n+++ new\n@@ -1,3 +1,3 @@\n-a\n+A\n b\n c\n\\ No newline at end of file\n"},
    {"CR LF lines", "a\r\nb\r\n", "a\r\nc\r\n", "--- old\n+++ new\n@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
    {"six lines apart", twenty, replaceLine(replaceLine(twenty, 2, "LINE 2"), 9, "LINE 9"),
     "--- old\n+++ new\n@@ -1,12 +1,12 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n"
     " line 6\n line 7\n line 8\n-line 9\n+LINE 9\n line 10\n line 11\n line 12\n"},
    {"seven lines apart", twenty, replaceLine(replaceLine(twenty, 2, "LINE 2"), 10, "LINE 10"),
     "--- old\n+++ new\n@@ -1,5 +1,5 @@\n line 1\n-line 2\n+LINE 2\n line 3\n line 4\n line 5\n"
     "@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+LINE 10\n line 11\n line 12\n line 13\n"},
    // Of the equally short diffs, the one that keeps a deletion beside the
    // insertion it makes way for.
    {"a line replaced among empty lines", "y\n\n\ny\ny\n\n\nx\n\n\n", "y\nz\n\ny\ny\nchanged\n\n\nx\n\n\n",
     "--- old\n+++ new\n@@ -1,8 +1,9 @@\n y\n-\n+z\n \n y\n y\n+changed\n \n \n x\n"},
    {"deep in a long file", numberedLines(10000), replaceLine(numberedLines(10000), 5000, "x"),
     "--- old\n+++ new\n@@ -4997,7 +4997,7 @@\n line 4997\n line 4998\n line 4999\n-line 5000\n+x\n"
     " line 5001\n line 5002\n line 5003\n"},
    {"lines added at the end of a long file", numberedLines(100), numberedLines(102),
     "--- old\n+++ new\n@@ -98,3 +98,5 @@\n line 98\n line 99\n line 100\n+line 101\n+line 102\n"},
};

TEST(UnifiedDiff, WritesWhatDiffUWrites) {
    for (const ExactCase& c : exactCases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(unifiedDiff(c.a, c.b, "old", "new"), c.diff);
    }
}

TEST(UnifiedDiff, UsesTheLabelsAsGiven) {
    // Nothing is added to a label or escaped in it. The form with a tab and a time is built
    // separately, by headerLabel.
    EXPECT_EQ(unifiedDiff("a\n", "b\n", "docs/_plan.md/69.12.16.09.23.59_plan.md", "docs/plan.md"),
              "--- docs/_plan.md/69.12.16.09.23.59_plan.md\n+++ docs/plan.md\n@@ -1 +1 @@\n-a\n+b\n");
}

// Random texts of a few distinct lines, so that lines repeat and many
// shortest diffs exist; some end without LF.
std::string randomText(std::mt19937& random, std::size_t maxLines) {
    // "a\n" and "a\r\n" differ in the CR alone, so a comparison that overlooked line endings would
    // give diffs that do not apply.
    static const char* const pieces[] = {"a\n", "b\n", "c\n", "d\n", "a\r\n", "\n"};
    std::string text;
    // Both bounds are included, so empty texts come up too.
    const std::size_t lines = std::uniform_int_distribution<std::size_t>(0, maxLines)(random);
    for (std::size_t i = 0; i < lines; ++i) text += pieces[random() % std::size(pieces)];
    // Takes the last LF off about one in four texts. One that ended in CR LF then ends in a bare
    // CR, and a text of a single empty line becomes empty.
    if (!text.empty() && random() % 4 == 0) text.pop_back();
    return text;
}

// text after a few random line insertions, deletions and replacements.
std::string randomEdit(std::mt19937& random, const std::string& text) {
    std::vector<std::string> lines = splitLines(text);
    // From 0 to 5 edits. With none the text comes back unchanged, which tests the empty diff for
    // equal texts.
    const std::size_t edits = random() % 6;
    for (std::size_t e = 0; e < edits; ++e) {
        // Despite its name this may be nothing, one line or two, and may lack its last LF. Put in
        // the middle, such a piece runs into what follows: "a" before "b\n" joins to "ab\n", a
        // line that is not among the pieces.
        const std::string line = randomText(random, 2);
        // May equal lines.size(). That is a valid place to insert, at the end, but there is no
        // element there to erase or replace, so the other two cases check for it and then change
        // nothing.
        const std::size_t at = lines.empty() ? 0 : random() % (lines.size() + 1);
        switch (random() % 3) {
            case 0:
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
                break;
            case 1:
                if (at < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                if (at < lines.size()) lines[at] = line;
        }
    }
    std::string edited;
    for (const std::string& line : lines) edited += line;
    return edited;
}

TEST(UnifiedDiff, RandomEditsGiveShortestDiffsThatApply) {
    // The fixed seed brings a failing round back on the next run. The generator's numbers are laid
    // down by the C++ standard but the distribution's are not, so another standard library may
    // produce other texts.
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        const std::string a = randomText(random, 30);
        // Every fourth round takes two unrelated texts. In the others b is an edited a, so long
        // runs of lines usually match.
        const std::string b = round % 4 == 0 ? randomText(random, 30) : randomEdit(random, a);
        SCOPED_TRACE(testing::Message() << "round " << round << ": '" << a << "' -> '" << b << "'");
        const std::string diff = unifiedDiff(a, b, "old", "new");
        // Comes before the count, which means something only for a diff that applies. As an
        // assertion it also ends the test at the first bad round, whose two texts the trace shows.
        ASSERT_TRUE(turnsInto(a, b, diff));
        const test::AppliedDiff applied = applyUnifiedDiff(a, diff);
        // Applying alone would accept a diff that deletes all of a and inserts all of b, so the
        // changes are counted against the minimum. This relies on the default cost limit not
        // cutting in on texts of a few dozen lines; a much lower default could fail here with the
        // search itself still correct.
        ASSERT_EQ(applied.deleted + applied.inserted, fewestChanges(a, b)) << diff;
    }
}

TEST(UnifiedDiff, ASearchCutShortStillGivesADiffThatApplies) {
    std::mt19937 random(7);
    for (int round = 0; round < 1000; ++round) {
        const std::string a = randomText(random, 40);
        const std::string b = round % 2 == 0 ? randomText(random, 40) : randomEdit(random, a);
        SCOPED_TRACE(testing::Message() << "round " << round << ": '" << a << "' -> '" << b << "'");
        for (const std::size_t limit : {1u, 2u, 3u}) {
            // With limits this small the search may settle for more changes than needed, so the
            // diff has to apply but its length is not checked.
            ASSERT_TRUE(turnsInto(a, b, unifiedDiff(a, b, "old", "new", {limit}))) << "limit " << limit;
        }
    }
    // Long texts with little in common, where the limit cuts in many times.
    const std::string a = randomText(random, 3000);
    // Drawn from the same generator as the rounds above, so changing their number or their draws
    // changes these two texts as well.
    const std::string b = randomText(random, 3000);
    EXPECT_TRUE(turnsInto(a, b, unifiedDiff(a, b, "old", "new", {16})));
    // The default limit on the same pair, again without a claim that the diff is the shortest.
    EXPECT_TRUE(turnsInto(a, b, unifiedDiff(a, b, "old", "new")));
}

TEST(LooksBinary, FindsANulInTheFirst8KiB) {
    // Puts 99 more bytes after the NUL, so that its position decides the answer and not the length
    // of the text.
    const auto withNulAt = [](std::size_t at) {
        std::string bytes(at + 100, 'x');
        bytes[at] = '\0';
        return bytes;
    };
    // 8 KiB are the bytes 0 to 8191, so a NUL at 8191 is the last one found and one at 8192 the
    // first one missed. Other bytes outside printable ASCII, such as 0x7F and 0xFF, do not make a
    // text binary.
    const struct {
        const char* title;
        std::string bytes;
        bool binary;
    } cases[] = {
        {"empty", "", false},
        {"text", "a\nb\r\n\t\x7f\xff", false},
        {"NUL at byte 0", std::string(1, '\0'), true},
        {"NUL at byte 8191", withNulAt(8191), true},
        {"NUL at byte 8192", withNulAt(8192), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(looksBinary(c.bytes), c.binary);
    }
}

// The header label as diff -u writes it: the name, a tab, the time with
// nanoseconds and the zone's offset; quotes and C escapes only for a name
// that patch would misread without them.
TEST(HeaderLabel, NameTabAndTimeAsDiffWritesThem) {
    // The last two values are the nanoseconds and the zone's offset in minutes east of UTC:
    // 120'000'005 shows as .120000005 and 60 as +0100.
    const HeaderTime time{2026, 12, 17, 4, 19, 33, 120'000'005, 60};
    // Spaces and the bytes of UTF-8 characters bring no quotes. Within quotes, tab, newline and CR
    // have their letter escapes, while other control characters take three octal digits: 0x01
    // becomes \001 and 0x7F becomes \177.
    const struct {
        const char* title;
        std::string name;
        std::string label;
    } cases[] = {
        {"plain", "_a.txt/69.12.17.04.19.33_a.txt",
         "_a.txt/69.12.17.04.19.33_a.txt\t2026-12-17 04:19:33.120000005 +0100"},
        {"spaces and UTF-8 as they are", "r\xC3\xA9sum\xC3\xA9 final.txt",
         "r\xC3\xA9sum\xC3\xA9 final.txt\t2026-12-17 04:19:33.120000005 +0100"},
        {"tab", "a\tb", "\"a\\tb\"\t2026-12-17 04:19:33.120000005 +0100"},
        {"newline", "a\nb", "\"a\\nb\"\t2026-12-17 04:19:33.120000005 +0100"},
        {"double quote", "say \"hi\"", "\"say \\\"hi\\\"\"\t2026-12-17 04:19:33.120000005 +0100"},
        {"backslash", "a\\b", "\"a\\\\b\"\t2026-12-17 04:19:33.120000005 +0100"},
        {"other control characters in octal", "a\x01\x7f\rb\xC3\xA9",
         "\"a\\001\\177\\rb\xC3\xA9\"\t2026-12-17 04:19:33.120000005 +0100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(headerLabel(c.name, time), c.label);
    }
    // The sign stands once, before hours and minutes taken from the absolute value: -570 is 9 * 60
    // + 30 minutes west, shown as -0930. The fraction keeps nine digits even when it is 0 or 1.
    const struct {
        HeaderTime time;
        const char* shown;
    } zones[] = {
        {{2026, 1, 2, 3, 4, 5, 0, 0}, "2026-01-02 03:04:05.000000000 +0000"},
        {{1999, 12, 31, 23, 59, 59, 999'999'999, -300}, "1999-12-31 23:59:59.999999999 -0500"},
        {{2026, 6, 1, 12, 0, 0, 1, 330}, "2026-06-01 12:00:00.000000001 +0530"},
        {{2026, 6, 1, 12, 0, 0, 0, -570}, "2026-06-01 12:00:00.000000000 -0930"},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.shown);
        EXPECT_EQ(headerLabel("f", z.time), std::string("f\t") + z.shown);
    }
}

// Where the backslash separates folders (Windows) it is no part of a name:
// a path is quoted only for what else it holds, and inside the quotes the
// backslash is escaped as every backslash is.
TEST(HeaderLabel, BackslashThatSeparatesFoldersQuotesNothing) {
    const HeaderTime time{2026, 12, 17, 4, 19, 33, 120'000'005, 60};
    const std::string at = "\t2026-12-17 04:19:33.120000005 +0100";
    // The tab in the third name forces the quotes, and then the backslash between the folders is
    // doubled too. The first two names have nothing to escape and keep single backslashes.
    const struct {
        std::string name;
        std::string label;
    } cases[] = {
        {"docs\\_a.txt\\69.12.17.04.19.33_a.txt", "docs\\_a.txt\\69.12.17.04.19.33_a.txt" + at},
        {"my docs\\a.txt", "my docs\\a.txt" + at},
        {"docs\\a\tb", "\"docs\\\\a\\tb\"" + at},
        {"docs\\say \"hi\"", "\"docs\\\\say \\\"hi\\\"\"" + at},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument says that the backslash separates folders. Without it, as in the test
        // above, a backslash alone is enough to have the name quoted.
        EXPECT_EQ(headerLabel(c.name, time, true), c.label);
    }
}

}  // namespace
}  // namespace fsnap
