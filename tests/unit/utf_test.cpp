// SPDX-License-Identifier: MIT
// UTF-8 to UTF-16 and back: what every Windows path, argument, message text
// and console line, and every UTF-16 watch list, passes through. Broken
// input of either kind becomes U+FFFD, never an error or a lost character.
#include "platform/utf.hpp"

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace fsnap::platform {
namespace {

// UTF-16 units as the wide API holds them.
std::wstring units(std::initializer_list<unsigned> list) {
    std::wstring text;
    for (const unsigned unit : list) text.push_back(static_cast<wchar_t>(unit));
    return text;
}

constexpr unsigned fffd = 0xFFFD;
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(Utf8ToUtf16, ConvertsEveryCharacterAndReplacesEachBrokenByte) {
    const struct {
        const char* what;
        std::string utf8;
        std::wstring utf16;
    } cases[] = {
        {"empty", "", units({})},
        {"ASCII", "a.txt", units({'a', '.', 't', 'x', 't'})},
        {"NUL kept", std::string("a\0b", 3), units({'a', 0, 'b'})},
        {"two bytes", "a\xC3\xA9", units({'a', 0xE9})},
        {"three bytes", "\xE6\x97\xA5", units({0x65E5})},
        {"U+FFFD itself", "\xEF\xBF\xBD", units({fffd})},
        {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", units({0xD83D, 0xDE00})},
        {"the last character", "\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},
        {"a byte that begins nothing", "a\xFFz", units({'a', fffd, 'z'})},
        {"a stray continuation byte", "\x80", units({fffd})},
        {"cut short", "\xC3(", units({fffd, '('})},
        {"cut short at the end", "\xE2\x82", units({fffd, fffd})},
        {"overlong", "\xC0\xAF", units({fffd, fffd})},
        {"overlong, three bytes", "\xE0\x80\xAF", units({fffd, fffd, fffd})},
        {"a surrogate", "\xED\xA0\x80", units({fffd, fffd, fffd})},
        {"past U+10FFFF", "\xF4\x90\x80\x80", units({fffd, fffd, fffd, fffd})},
        {"good text around a broken byte", "\xE6\x97\xA5\xFF\xE6\x97\xA5", units({0x65E5, fffd, 0x65E5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(Utf16ToUtf8, ConvertsEveryCharacterAndReplacesEachUnpairedSurrogate) {
    const struct {
        const char* what;
        std::wstring utf16;
        std::string utf8;
    } cases[] = {
        {"empty", units({}), ""},
        {"ASCII", units({'a', '.', 't', 'x', 't'}), "a.txt"},
        {"NUL kept", units({'a', 0, 'b'}), std::string("a\0b", 3)},
        {"the last one-byte character", units({0x7F}), "\x7F"},
        {"two bytes", units({0x80, 0x7FF}), "\xC2\x80\xDF\xBF"},
        {"three bytes", units({0x800, 0x65E5, 0xFFFF}), "\xE0\xA0\x80\xE6\x97\xA5\xEF\xBF\xBF"},
        {"a surrogate pair", units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {"the first and last pairs", units({0xD800, 0xDC00, 0xDBFF, 0xDFFF}),
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"a high surrogate at the end", units({'a', 0xD83D}), "a" + replacement},
        {"a high surrogate before a character", units({0xD83D, 'b'}), replacement + "b"},
        {"a lone low surrogate", units({0xDCC4, 'b'}), replacement + "b"},
        {"two high surrogates, then a pair", units({0xD83D, 0xD83D, 0xDCC4}),
         replacement + "\xF0\x9F\x93\x84"},
        {"a pair the wrong way round", units({0xDE00, 0xD83D}), replacement + replacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
    }
}

// Text in pieces, as a watch list is read: a pair split between two pieces
// is one character, and only the end tells that a high surrogate has no
// partner.
TEST(Utf16Decoder, KeepsAPairSplitBetweenPieces) {
    Utf16Decoder decoder;
    std::string out;
    decoder.add(0xD83D, out);
    EXPECT_EQ(out, "");
    decoder.add(0xDE00, out);
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
    decoder.add(0xD83D, out);
    decoder.finish(out);
    EXPECT_EQ(out, "\xF0\x9F\x98\x80" + replacement);
}

// Where wchar_t is wider than 16 bits, a value past 0xFFFF is no UTF-16 unit.
TEST(Utf16Decoder, AValuePastSixteenBitsIsNoUnit) {
    Utf16Decoder decoder;
    std::string out;
    decoder.add(0x1F600, out);
    decoder.finish(out);
    EXPECT_EQ(out, replacement);
}

}  // namespace
}  // namespace fsnap::platform
