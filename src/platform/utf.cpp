// SPDX-License-Identifier: MIT
// UTF-8 and UTF-16, decoded and converted.
#include "platform/utf.hpp"

namespace fsnap::platform {

// Returns how many bytes the first character of text takes, or 0 when text is empty, malformed or
// cut short. On 0, code is left untouched and the caller must decide how far to skip.
std::size_t decodeUtf8(std::string_view text, char32_t& code) {
    if (text.empty()) return 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range allowed for the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The size test comes first so that at(1) and the loop below stay inside text; length is at
    // least 2 here.
    if (text.size() < length || at(1) < low || at(1) > high) return 0;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
    // 82 AC starts with 0x2, then becomes 0x82 and 0x20AC.
    char32_t value = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(k) & 0xC0u) != 0x80u) return 0;
        value = (value << 6) | (at(k) & 0x3Fu);
    }
    code = value;
    return length;
}

// Does not check code: a surrogate would be encoded as three bytes like its neighbours, so callers
// must replace it first, as Utf16Decoder::add does.
void appendUtf8(char32_t code, std::string& out) {
    const auto byte = [](char32_t b) { return static_cast<char>(b); };
    if (code < 0x80) {
        out += byte(code);
    } else if (code < 0x800) {
        out += byte(0xC0 | (code >> 6));
        out += byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += byte(0xE0 | (code >> 12));
        out += byte(0x80 | ((code >> 6) & 0x3F));
        out += byte(0x80 | (code & 0x3F));
    } else {
        out += byte(0xF0 | (code >> 18));
        out += byte(0x80 | ((code >> 12) & 0x3F));
        out += byte(0x80 | ((code >> 6) & 0x3F));
        out += byte(0x80 | (code & 0x3F));
    }
}

std::wstring utf8ToUtf16(std::string_view text) {
    std::wstring wide;
    // Enough for any input: no sequence yields more units than it has bytes (four bytes give two
    // units).
    wide.reserve(text.size());
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = decodeUtf8(text, code);
        if (length == 0) {
            wide.push_back(static_cast<wchar_t>(replacementCharacter));
            // Skipping a single byte lets decoding resume at the next valid lead; a cut-off E2 82
            // therefore gives two replacement characters.
            text.remove_prefix(1);
            continue;
        }
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            code -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(code));
        }
        text.remove_prefix(length);
    }
    return wide;
}

std::string utf16ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    Utf16Decoder decoder;
    for (const wchar_t unit : text) decoder.add(static_cast<char32_t>(unit), out);
    decoder.finish(out);
    return out;
}

// A high surrogate is held in high_ until the next unit arrives, so a pair may be split between
// calls; 0 means none is held.
void Utf16Decoder::add(char32_t unit, std::string& out) {
    const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
    const bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high_ != 0) {
        if (isLow) {
            appendUtf8(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00), out);
            high_ = 0;
            return;
        }
        // The held surrogate has no partner. The current unit is still handled below, so D83D 0041
        // gives a replacement character and then "A".
        appendUtf8(replacementCharacter, out);
        high_ = 0;
    }
    if (isHigh)
        high_ = unit;
    else
        appendUtf8(isLow || unit > 0xFFFF ? replacementCharacter : unit, out);
}

// Must follow the last add, or a trailing high surrogate would vanish without a replacement
// character.
void Utf16Decoder::finish(std::string& out) {
    if (high_ != 0) appendUtf8(replacementCharacter, out);
    high_ = 0;
}

}  // namespace fsnap::platform
