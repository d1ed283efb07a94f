// SPDX-License-Identifier: MIT
// UTF-8, the encoding of every name and text inside fsnap, and its
// conversions to and from UTF-16, which Windows' wide API and watch lists
// written by Windows tools use. Pure functions, the same on every system;
// each rule of the two encodings is written here once. UTF-16 is held in
// std::wstring as the wide API takes it (where wchar_t is wider than 16 bits,
// each element still holds one 16-bit unit).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fsnap::platform {

// Decodes the well-formed UTF-8 sequence at the start of text into code and
// returns its length in bytes; returns 0 when the first byte begins none (a
// stray continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF, a sequence cut short, or empty text).
std::size_t decodeUtf8(std::string_view text, char32_t& code);

// Appends the UTF-8 form of code, a character (U+0000 to U+10FFFF, no
// surrogate).
void appendUtf8(char32_t code, std::string& out);

// UTF-8 to UTF-16. Every byte that begins no well-formed sequence becomes
// U+FFFD, the same on every Windows version (MultiByteToWideChar's treatment
// of broken input has changed between releases).
std::wstring utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(std::wstring_view text);

// UTF-16 to UTF-8 for text that comes in pieces (a pair of surrogates may be
// split between two of them), with the same rules as utf16ToUtf8.
class Utf16Decoder {
public:
    // Adds one UTF-16 unit; a value past 0xFFFF is none and becomes U+FFFD.
    void add(char32_t unit, std::string& out);

    // Ends the text: a high surrogate still waiting for its partner becomes
    // U+FFFD.
    void finish(std::string& out);

private:
    char32_t high_ = 0;  // a high surrogate waiting for its partner, or 0
};

// U+FFFD REPLACEMENT CHARACTER, which stands for what cannot be converted.
inline constexpr char32_t replacementCharacter = 0xFFFD;

}  // namespace fsnap::platform
