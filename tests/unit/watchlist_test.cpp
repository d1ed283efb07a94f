// SPDX-License-Identifier: MIT
// The watch list's line rules, and writing it.
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "files/errors.hpp"
#include "files/watchlist.hpp"
#include "messages.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

using test::readFile;
using test::succeeded;
using test::writeFile;
using Lines = std::vector<std::string>;

// One input for readLines and its expected outcome. The bytes are written to a file as they stand,
// so a case can hold marks, NULs and malformed text.
struct ReadCase {
    const char* title;
    std::string bytes;
    // With tooLong set, these are the lines that came before the long one, as they are still
    // returned along with the error.
    Lines lines;
    bool tooLong;  // reading stops at a line that is too long
};

// The default 'x' is one byte in UTF-8 and one unit in UTF-16, so n is the line's length as the
// limit counts it in either encoding.
std::string repeat(std::size_t n, char c = 'x') { return std::string(n, c); }

// Repeats a character of several bytes: 21845 copies of a three-byte one make 65535 bytes, exactly
// the longest line.
std::string repeatText(const std::string& text, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += text;
    return s;
}

// This and the next constant must stay above markCases: objects at namespace scope are initialised
// in the order they are defined, and that table is built from both.
const std::string utf8Mark = "\xEF\xBB\xBF";
// Expected once for each surrogate without its partner and once for an odd last byte, so a lone
// high surrogate followed by an odd byte gives two.
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

// Text as a UTF-16 little-endian file writes it: its mark, then each unit's
// low byte first.
std::string utf16(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    // Units are copied without checking surrogates, which lets the cases write unpaired ones.
    // U+65E5 becomes the bytes E5 65.
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Widens each char to one unit, so the text must be ASCII: the bytes of a longer UTF-8 character
// would each become a unit of their own.
std::string utf16(const std::string& ascii) { return utf16(std::u16string(ascii.begin(), ascii.end())); }

// The limit is 65535 bytes before the LF, and a CR counts towards it although it is then removed:
// 65534 bytes and CR LF still fit, 65535 bytes and CR LF do not. Nothing after a line that is too
// long is returned.
const ReadCase readCases[] = {
    {"empty file", "", {}, false},
    {"one line with LF", "a\n", {"a"}, false},
    {"last line without LF", "a\nb", {"a", "b"}, false},
    {"empty line between", "a\n\nb", {"a", "", "b"}, false},
    {"trailing empty line", "a\n\n", {"a", ""}, false},
    {"CR LF line ends", "a\r\nb\r\n", {"a", "b"}, false},
    {"only one CR removed", "a\r\r\n", {"a\r"}, false},
    {"single CR", "\r", {""}, false},
    {"CR-only line ends are one line", "a\rb\rc\r", {"a\rb\rc"}, false},
    {"CR inside a line is kept", "a\rb\n", {"a\rb"}, false},
    {"lone LF", "\n", {""}, false},
    {"spaces and tabs kept", " a \t\n\tb ", {" a \t", "\tb "}, false},
    {"invalid UTF-8 kept as bytes",
     "\xFE\xFF\n\xC3(\r\n\x80\xFF\xFE",
     {"\xFE\xFF", "\xC3(", "\x80\xFF\xFE"},
     false},
    {"NUL bytes kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}, false},
    {"duplicates kept in order", "b\na\nb\n", {"b", "a", "b"}, false},
    {"longest line with LF", repeat(65535) + "\nz", {repeat(65535), "z"}, false},
    {"longest line with CR LF", repeat(65534) + "\r\n", {repeat(65534)}, false},
    {"longest unterminated line", repeat(65535), {repeat(65535)}, false},
    {"one byte too long with LF", repeat(65536) + "\n", {}, true},
    {"one byte too long with CR LF", repeat(65535) + "\r\n", {}, true},
    {"one byte too long unterminated", repeat(65536), {}, true},
    {"long line after two short ones", "a\nb\n" + repeat(70000) + "\nc\n", {"a", "b"}, true},
    {"many lines across read chunks",
     [] {
         std::string s;
         // The numbers grow from one digit to five, so line ends fall at shifting offsets. The
         // whole is 208890 bytes, and a name or a CR LF pair cut between two reads must come out
         // whole.
         for (int i = 0; i < 20000; ++i) s += "name" + std::to_string(i) + "\r\n";
         return s;
     }(),
     [] {
         Lines l;
         for (int i = 0; i < 20000; ++i) l.push_back("name" + std::to_string(i));
         return l;
     }(),
     false},
};

// Byte-order marks: the UTF-8 one is dropped at the very start, the UTF-16
// little-endian one there means the rest is UTF-16; anywhere else, and any
// other mark, is bytes of a name.
const ReadCase markCases[] = {
    {"UTF-8 mark dropped", utf8Mark + "a\nb", {"a", "b"}, false},
    {"UTF-8 mark alone", utf8Mark, {}, false},
    {"UTF-8 mark, then an empty line", utf8Mark + "\n", {""}, false},
    {"only the first UTF-8 mark dropped", utf8Mark + utf8Mark + "a", {utf8Mark + "a"}, false},
    {"UTF-8 mark later is part of the name", "a\n" + utf8Mark + "b", {"a", utf8Mark + "b"}, false},
    {"UTF-8 mark cut short",
     "\xEF\xBB"
     "a",
     {"\xEF\xBB"
      "a"},
     false},
    {"UTF-8 mark cut short at the end", "\xEF\xBB", {"\xEF\xBB"}, false},
    {"UTF-8 mark not counted in the limit", utf8Mark + repeat(65535), {repeat(65535)}, false},
    {"UTF-16 big-endian mark is bytes",
     std::string("\xFE\xFF\0a", 4),
     {std::string("\xFE\xFF\0a", 4)},
     false},
    {"UTF-16: the same names as UTF-8", utf16("a.txt\r\nb c.txt\r\n"), {"a.txt", "b c.txt"}, false},
    {"UTF-16 mark alone", "\xFF\xFE", {}, false},
    {"UTF-16 without a last line end", utf16("a\nb"), {"a", "b"}, false},
    {"UTF-16 with empty lines", utf16("\n\na\r\n"), {"", "", "a"}, false},
    {"UTF-16 beyond ASCII",
     utf16(u"r\u00E9sum\u00E9 \u65E5\u672C \U0001F4C4\n"),
     {"r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84"},
     false},
    {"UTF-16 keeps a later mark", utf16(u"\uFEFFa\n"), {utf8Mark + "a"}, false},
    {"UTF-16 NUL kept", utf16(std::u16string(u"a\0b", 3)), {std::string("a\0b", 3)}, false},
    {"UTF-16 CR-only lines are one line", utf16("a\rb\r"), {"a\rb"}, false},
    {"UTF-16 lone high surrogate",
     utf16(std::u16string{u'a', 0xD83D, u'b', u'\n'}),
     {"a" + replacement + "b"},
     false},
    {"UTF-16 lone low surrogate", utf16(std::u16string{0xDCC4, u'\n'}), {replacement}, false},
    {"UTF-16 high surrogate at the end", utf16(std::u16string{u'a', 0xD83D}), {"a" + replacement}, false},
    {"UTF-16 two high surrogates, then a pair",
     utf16(std::u16string{0xD83D, 0xD83D, 0xDCC4}),
     {replacement + "\xF0\x9F\x93\x84"},
     false},
    {"UTF-16 odd last byte", utf16("a\n") + "b", {"a", replacement}, false},
    {"UTF-16 odd byte after a high surrogate",
     utf16(std::u16string{0xD83D}) + "b",
     {replacement + replacement},
     false},
    // The limit counts the UTF-8 bytes: three for each of these characters.
    {"UTF-16 longest line",
     utf16(std::u16string(21845, u'\u65E5') + u"\nz"),
     {repeatText("\xE6\x97\xA5", 21845), "z"},
     false},
    {"UTF-16 one byte too long", utf16(std::u16string(21845, u'\u65E5') + u"x\n"), {}, true},
    {"UTF-16 ASCII longest line", utf16(std::u16string(65535, u'x')), {repeat(65535)}, false},
    {"UTF-16 a line too long after a good one", utf16("a\n" + repeat(65536) + "\nb"), {"a"}, true},
};

// Writes each case to the same name and reads it back, so a case relies on writeFile replacing
// what the one before left.
void expectReadAsWritten(std::span<const ReadCase> cases) {
    test::ScopedTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writeFile("._", c.bytes);
        // Fresh for each case, so that an error from the previous one cannot be taken for this
        // one's.
        std::error_code ec;
        const Lines lines = readLines("._", ec);
        // Compared for failing cases too: the lines before the long one must be there.
        EXPECT_EQ(lines, c.lines);
        if (c.tooLong)
            EXPECT_EQ(ec, Error::lineTooLong);
        else
            EXPECT_TRUE(succeeded(ec));
    }
}

TEST(ReadLines, FollowsTheLineRules) { expectReadAsWritten(readCases); }

TEST(ReadLines, ReadsByteOrderMarks) { expectReadAsWritten(markCases); }

TEST(ReadLines, MissingFileGivesNoLinesAndAnError) {
    test::ScopedTempDir dir;
    std::error_code ec;
    EXPECT_TRUE(readLines("._", ec).empty());
    // Comparing with std::errc matches the portable condition, not one system's error number.
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(ReadLines, UnreadableFileGivesNoLinesAndAnError) {
    test::ScopedTempDir dir;
    // A folder under the list's name stands in for a file that cannot be read. Systems may refuse
    // it at the open or only at the first read, so the test accepts any error.
    std::filesystem::create_directory("._");
    std::error_code ec;
    EXPECT_TRUE(readLines("._", ec).empty());
    EXPECT_TRUE(ec);
}

TEST(ReadLines, TooLongErrorNamesTheLimit) {
    // The number in the message must change together with the limit that the cases above probe.
    EXPECT_EQ(reasonText(Error::lineTooLong), "line longer than 65535 bytes");
}

TEST(WriteLines, WritesEachLineWithLf) {
    test::ScopedTempDir dir;
    // No lines give an empty file, while two empty lines give two LFs. A CR at the end of a name
    // is written as it is, though by the reading rules "a\r\n" comes back as "a".
    const struct {
        Lines lines;
        std::string bytes;
    } cases[] = {
        {{"x", "y"}, "x\ny\n"},
        {{}, ""},
        {{"", ""}, "\n\n"},
        {{"a\r"}, "a\r\n"},
        // Larger than the write buffer, so it goes out in several writes.
        {{repeat(5000, 'a'), repeat(9000, 'b')}, repeat(5000, 'a') + "\n" + repeat(9000, 'b') + "\n"},
    };
    // All cases write to one file, so a shorter list after a longer one also shows that no old
    // bytes remain.
    for (const auto& c : cases) {
        // The sizes 4, 0, 2, 3 and 14002 all differ, so the size is enough to tell which case
        // failed, without printing the long one.
        SCOPED_TRACE(c.bytes.size());
        // Stops at a failed write, since the file's content would then say nothing about the
        // format.
        ASSERT_TRUE(succeeded(writeLines(c.lines, "._")));
        EXPECT_EQ(readFile("._"), c.bytes);
    }
}

TEST(WriteLines, EmptiesAnExistingFile) {
    test::ScopedTempDir dir;
    writeFile("._", "a.txt\nb.txt\n");
    ASSERT_TRUE(succeeded(writeLines({}, "._")));
    EXPECT_EQ(readFile("._"), "");
}

TEST(WriteLines, RoundTripsThroughReadLines) {
    test::ScopedTempDir dir;
    // These names survive the round trip because none ends in a CR and the first does not begin
    // with a UTF-8 mark; readLines would drop either.
    const Lines lines{"report.txt", "", " spaced ", "r\xC3\xA9sum\xC3\xA9.txt"};
    ASSERT_TRUE(succeeded(writeLines(lines, "list")));
    std::error_code ec;
    EXPECT_EQ(readLines("list", ec), lines);
    EXPECT_TRUE(succeeded(ec));
}

TEST(WriteLines, ReportsAFolderThatDoesNotExist) {
    test::ScopedTempDir dir;
    EXPECT_EQ(writeLines({"a"}, "missing/._"), std::errc::no_such_file_or_directory);
    // The failed write must not create the folder on its way.
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

}  // namespace
}  // namespace fsnap
