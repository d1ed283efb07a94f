// SPDX-License-Identifier: MIT
#include "platform/utf8.hpp"

namespace fsnap::platform {

// Decodes one sequence in a single pass: the lead byte fixes the length and the range of the
// second byte, then six bits are added per continuation byte; code is left untouched when 0 is
// returned.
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
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of U+0000 to U+007F.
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
    // The size test comes first, so that no byte past the end is read.
    if (text.size() < length || at(1) < low || at(1) > high) return 0;
    // Keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC.
    char32_t value = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(k) & 0xC0u) != 0x80u) return 0;
        value = (value << 6) | (at(k) & 0x3Fu);
    }
    code = value;
    return length;
}

}  // namespace fsnap::platform
