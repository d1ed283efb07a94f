// SPDX-License-Identifier: MIT
// Reading UTF-8, the encoding of every name and text inside fsnap. A pure
// function, the same on every system.
#pragma once

#include <cstddef>
#include <string_view>

namespace fsnap::platform {

// Decodes the well-formed UTF-8 sequence at the start of text into code and
// returns its length in bytes; returns 0 when the first byte begins none (a
// stray continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF, a sequence cut short, or empty text).
std::size_t decodeUtf8(std::string_view text, char32_t& code);

}  // namespace fsnap::platform
