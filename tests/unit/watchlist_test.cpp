// The watch list's line rules, and writing it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "files/files.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

using test::readFile;
using test::succeeded;
using test::writeFile;
using Lines = std::vector<std::string>;

struct ReadCase {
    const char* title;
    std::string bytes;
    Lines lines;
    bool tooLong;  // reading stops at a line that is too long
};

std::string repeat(std::size_t n, char c = 'x') { return std::string(n, c); }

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
    {"byte-order mark is part of the name",
     "\xEF\xBB\xBF"
     "a\nb",
     {"\xEF\xBB\xBF"
      "a",
      "b"},
     false},
    {"invalid UTF-8 kept as bytes", "\xFF\xFE\n\xC3(\r\n\x80", {"\xFF\xFE", "\xC3(", "\x80"}, false},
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

TEST(ReadLines, FollowsTheLineRules) {
    test::ScopedTempDir dir;
    for (const auto& c : readCases) {
        SCOPED_TRACE(c.title);
        writeFile("._", c.bytes);
        std::error_code ec;
        const Lines lines = readLines("._", ec);
        EXPECT_EQ(lines, c.lines);
        if (c.tooLong)
            EXPECT_EQ(ec, Error::lineTooLong);
        else
            EXPECT_TRUE(succeeded(ec));
    }
}

TEST(ReadLines, MissingFileGivesNoLinesAndAnError) {
    test::ScopedTempDir dir;
    std::error_code ec;
    EXPECT_TRUE(readLines("._", ec).empty());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(ReadLines, UnreadableFileGivesNoLinesAndAnError) {
    test::ScopedTempDir dir;
    std::filesystem::create_directory("._");
    std::error_code ec;
    EXPECT_TRUE(readLines("._", ec).empty());
    EXPECT_TRUE(ec);
}

TEST(ReadLines, TooLongErrorNamesTheLimit) {
    EXPECT_EQ(std::error_code(Error::lineTooLong).message(), "line longer than 65535 bytes");
}

TEST(WriteLines, WritesEachLineWithLf) {
    test::ScopedTempDir dir;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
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
    const Lines lines{"report.txt", "", " spaced ", "r\xC3\xA9sum\xC3\xA9.txt"};
    ASSERT_TRUE(succeeded(writeLines(lines, "list")));
    std::error_code ec;
    EXPECT_EQ(readLines("list", ec), lines);
    EXPECT_TRUE(succeeded(ec));
}

TEST(WriteLines, ReportsAFolderThatDoesNotExist) {
    test::ScopedTempDir dir;
    EXPECT_EQ(writeLines({"a"}, "missing/._"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

}  // namespace
}  // namespace fsnap
