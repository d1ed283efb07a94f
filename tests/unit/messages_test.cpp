// SPDX-License-Identifier: MIT
// Message lines: names shown safely, and the side of a failed snapshot.
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "files/errors.hpp"
#include "files/snapshot.hpp"
#include "files/target.hpp"
#include "messages.hpp"

namespace fsnap {
namespace {

TEST(QuoteName, ShowsPrintableTextAsItIs) {
    for (const std::string name :
         {"", "a.txt", "my file.txt", "docs/plan.md", "C:\\work\\a.txt", "it's", "r\xC3\xA9sum\xC3\xA9.txt",
          "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xF0\x9F\x93\x84 notes", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF",
          "\xC2\xA0"}) {
        EXPECT_EQ(quoteName(name), "'" + name + "'");
    }
}

TEST(QuoteName, EscapesWhatCouldDriveTheTerminalOrHide) {
    const struct {
        std::string name;
        std::string shown;  // between the quotes
    } cases[] = {
        // Control characters: C0, DEL and C1 (in UTF-8).
        {"\x1B[31mred", "\\x1B[31mred"},
        {"a\rb\nc\td", "a\\x0Db\\x0Ac\\x09d"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7F", "\\x7F"},
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},
        {"\xC2\x85", "\\xC2\\x85"},
        // Bytes that are not UTF-8: each one escaped, the rest kept.
        {"\xFF\xFE.txt", "\\xFF\\xFE.txt"},
        {"\x80", "\\x80"},
        {"\xC3(", "\\xC3("},                           // cut short
        {"\xE2\x82", "\\xE2\\x82"},                    // cut short at the end
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},  // never a lead byte
        {"\xE6\x97\xA5\xFF\xE6\x97\xA5", "\xE6\x97\xA5\\xFF\xE6\x97\xA5"},
        // Invisible marks and direction changes.
        {"a\xE2\x80\x8B"
         "b",
         "a\\xE2\\x80\\x8Bb"},                // U+200B zero width space
        {"\xE2\x80\x8F", "\\xE2\\x80\\x8F"},  // U+200F right-to-left mark
        {"txt.\xE2\x80\xAE"
         "exe",
         "txt.\\xE2\\x80\\xAEexe"},           // U+202E right-to-left override
        {"\xE2\x80\xAA", "\\xE2\\x80\\xAA"},  // U+202A
        {"\xE2\x80\xA8", "\\xE2\\x80\\xA8"},  // U+2028 line separator
        {"\xE2\x81\xA6", "\\xE2\\x81\\xA6"},  // U+2066
        {"\xE2\x81\xA9", "\\xE2\\x81\\xA9"},  // U+2069
        {"\xE2\x81\xA0", "\\xE2\\x81\\xA0"},  // U+2060 word joiner
        {"\xEF\xBB\xBF"
         "a.txt",
         "\\xEF\\xBB\\xBFa.txt"},             // U+FEFF
        {"\xC2\xAD", "\\xC2\\xAD"},           // U+00AD soft hyphen
        {"\xD8\x9C", "\\xD8\\x9C"},           // U+061C
        {"\xEF\xBF\xB9", "\\xEF\\xBF\\xB9"},  // U+FFF9
        // Their neighbours are visible and stay.
        {"\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xAF", "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xAF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(quoteName(c.name), "'" + c.shown + "'");
    }
}

TEST(MessageLine, IsOneLineWithTheReason) {
    EXPECT_EQ(messageLine("cannot read watch list '._'", std::make_error_code(std::errc::permission_denied)),
              "fsnap: cannot read watch list '._': " +
                  std::make_error_code(std::errc::permission_denied).message() + "\n");
}

TEST(SnapshotFailureLine, NamesTheSideThatFailed) {
    using Side = SnapshotFailure::Side;
    const SnapshotTarget target{"docs/a\x1B.txt", "docs/", "docs/_a\x1B.txt", "a\x1B.txt"};
    const std::string name = "docs/a\x1B.txt ";
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    const std::string reason = ": " + denied.message() + "\n";
    const struct {
        SnapshotFailure failure;
        std::string line;
    } cases[] = {
        {{Side::source, denied}, "fsnap: cannot read 'docs/a\\x1B.txt '" + reason},
        {{Side::folder, denied}, "fsnap: cannot make snapshot folder 'docs/_a\\x1B.txt'" + reason},
        {{Side::write, denied},
         "fsnap: cannot write snapshot of 'docs/a\\x1B.txt ' into 'docs/_a\\x1B.txt'" + reason},
        // fsnap's own reasons say what happened by themselves.
        {{Side::source, Error::isFifo},
         "fsnap: cannot snapshot 'docs/a\\x1B.txt ': is a FIFO (named pipe), not a file\n"},
        {{Side::other, Error::changedWhileCopying},
         "fsnap: cannot snapshot 'docs/a\\x1B.txt ': changed while being copied\n"},
        // An unfinished snapshot that stays behind is a failure of its own.
        {{Side::other, Error::changedWhileCopying, denied},
         "fsnap: cannot snapshot 'docs/a\\x1B.txt ': changed while being copied\n"
         "fsnap: cannot remove the unfinished snapshot of 'docs/a\\x1B.txt ' from 'docs/_a\\x1B.txt'" +
             reason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(snapshotFailureLine(name, target, c.failure), c.line);
    }
}

}  // namespace
}  // namespace fsnap

namespace fsnap {
namespace {

TEST(RunProgressText, CountsFilesAndShowsBytesInTheLargestWholeUnit) {
    const struct {
        std::size_t done, total;
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, 2, 0, "fsnap: 0 of 2 files"},
        {1, 3, 1000, "fsnap: 1 of 3 files, 1000 bytes"},
        {2, 3, 1023, "fsnap: 2 of 3 files, 1023 bytes"},
        {2, 3, 1024, "fsnap: 2 of 3 files, 1.0 KiB"},
        {2, 3, 1536, "fsnap: 2 of 3 files, 1.5 KiB"},
        {9, 10, (std::uint64_t{1} << 20) - 1, "fsnap: 9 of 10 files, 1023.9 KiB"},
        {10, 10, std::uint64_t{1} << 20, "fsnap: 10 of 10 files, 1.0 MiB"},
        {5, 10000, (std::uint64_t{5} << 30) + (std::uint64_t{1} << 29), "fsnap: 5 of 10000 files, 5.5 GiB"},
        {7, 8, std::uint64_t{3} << 40, "fsnap: 7 of 8 files, 3.0 TiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(runProgressText(c.done, c.total, c.bytes), c.text);
}

TEST(BinaryDiffLine, NamesBothFiles) {
    EXPECT_EQ(binaryDiffLine("_a.bin/69.12.16.09.23.59_a.bin", "a.bin"),
              "Binary files _a.bin/69.12.16.09.23.59_a.bin and a.bin differ\n");
}

}  // namespace
}  // namespace fsnap
