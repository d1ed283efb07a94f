// SPDX-License-Identifier: MIT
// The diff's first step: the common start and end set aside but for the
// context around the rest, and equal lines, and only they, sharing a code.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff/line_codes.hpp"

namespace fsnap {
namespace {

std::vector<std::string> textsOf(const Lines& lines) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < lines.count(); ++i) texts.emplace_back(lines.line(i));
    return texts;
}

using Texts = std::vector<std::string>;

TEST(LineCodes, SetsTheCommonStartAndEndAsideButForTheContext) {
    const struct {
        const char* title;
        std::string a;
        std::string b;
        std::size_t context;
        Texts aLines;
        Texts bLines;
        std::size_t firstLine, lead, trail;
    } cases[] = {
        {"context of two around one change",
         "1\n2\n3\n4\n5\n6\n7\n",
         "1\n2\n3\nX\n5\n6\n7\n",
         2,
         {"2\n", "3\n", "4\n", "5\n", "6\n"},
         {"2\n", "3\n", "X\n", "5\n", "6\n"},
         1,
         2,
         2},
        {"no context", "1\n2\n3\n", "1\nX\n3\n", 0, {"2\n"}, {"X\n"}, 1, 0, 0},
        {"less before than the context",
         "1\n2\n3\n4\n",
         "X\n2\n3\n4\n",
         3,
         {"1\n", "2\n", "3\n", "4\n"},
         {"X\n", "2\n", "3\n", "4\n"},
         0,
         0,
         3},
        // A line that differs only in its missing LF is a different line.
        {"last line without LF", "1\n2\n", "1\n2", 1, {"1\n", "2\n"}, {"1\n", "2"}, 0, 1, 0},
        {"a line inserted", "1\n2\n", "1\nX\n2\n", 1, {"1\n", "2\n"}, {"1\n", "X\n", "2\n"}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const CodedLines coded = codeLines(c.a, c.b, c.context);
        EXPECT_EQ(textsOf(coded.a), c.aLines);
        EXPECT_EQ(textsOf(coded.b), c.bLines);
        EXPECT_EQ(coded.firstLine, c.firstLine);
        EXPECT_EQ(coded.lead, c.lead);
        EXPECT_EQ(coded.trail, c.trail);
        EXPECT_TRUE(coded.coded);
        EXPECT_EQ(coded.aCodes.size(), coded.a.count() - c.lead - c.trail);
        EXPECT_EQ(coded.bCodes.size(), coded.b.count() - c.lead - c.trail);
    }
}

TEST(LineCodes, EqualLinesAndOnlyThemShareACode) {
    // Lines that differ in their last byte, in a CR, or only by their LF.
    const CodedLines coded = codeLines("a\nb\na\nb\r\nab\n", "b\na\nx\nb\r\na", 0);
    const Texts a = textsOf(coded.a);
    const Texts b = textsOf(coded.b);
    ASSERT_EQ(coded.aCodes.size(), a.size());
    ASSERT_EQ(coded.bCodes.size(), b.size());
    std::vector<std::pair<std::string, LineCode>> all;
    for (std::size_t i = 0; i < a.size(); ++i) all.emplace_back(a[i], coded.aCodes[i]);
    for (std::size_t i = 0; i < b.size(); ++i) all.emplace_back(b[i], coded.bCodes[i]);
    for (const auto& [text1, code1] : all)
        for (const auto& [text2, code2] : all)
            EXPECT_EQ(text1 == text2, code1 == code2) << "'" << text1 << "' and '" << text2 << "'";
}

}  // namespace
}  // namespace fsnap
