// SPDX-License-Identifier: MIT
// Two texts as lines and the lines as codes: the common start and end are
// found a block at a time and set aside, and a hash table gives each
// distinct line between them its code.
#include "diff/line_codes.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

namespace fsnap {
namespace {

// The length of the longest common start of a and b that consists of whole
// lines; the two differ somewhere.
std::size_t commonPrefix(std::string_view a, std::string_view b) {
    constexpr std::size_t block = 4096;
    const std::size_t limit = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (limit - n >= block && std::memcmp(a.data() + n, b.data() + n, block) == 0) n += block;
    while (n < limit && a[n] == b[n]) ++n;
    // Back to the start of the line in which they differ.
    while (n > 0 && a[n - 1] != '\n') --n;
    return n;
}

// The length of the longest common end of a and b that leaves their first
// prefix bytes alone and consists of whole lines of both: it starts at
// prefix or after an LF on each side.
std::size_t commonSuffix(std::string_view a, std::string_view b, std::size_t prefix) {
    constexpr std::size_t block = 4096;
    const std::size_t limit = std::min(a.size(), b.size()) - prefix;
    std::size_t n = 0;
    while (limit - n >= block &&
           std::memcmp(a.data() + a.size() - n - block, b.data() + b.size() - n - block, block) == 0) {
        n += block;
    }
    while (n < limit && a[a.size() - n - 1] == b[b.size() - n - 1]) ++n;
    const auto startsLine = [&](std::string_view s) {
        const std::size_t at = s.size() - n;
        return at == prefix || s[at - 1] == '\n';
    };
    if (startsLine(a) && startsLine(b)) return n;
    // Past its first LF, the common end starts a line on both sides.
    const std::size_t lf = a.substr(a.size() - n).find('\n');
    return lf == std::string_view::npos ? 0 : n - lf - 1;
}

// The number of lines from one line start to another, or to the end.
std::size_t lineCount(std::string_view bytes, std::size_t from, std::size_t to) {
    const std::string_view part = bytes.substr(from, to - from);
    const auto lfs = static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
    return !part.empty() && part.back() != '\n' ? lfs + 1 : lfs;
}

// Up to count lines further back from at, which starts a line.
std::size_t linesBefore(std::string_view bytes, std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count && at > 0; ++i) {
        --at;
        while (at > 0 && bytes[at - 1] != '\n') --at;
    }
    return at;
}

// Up to count lines further on from at, which starts a line.
std::size_t linesAfter(std::string_view bytes, std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count && at < bytes.size(); ++i) {
        const std::size_t lf = bytes.find('\n', at);
        at = lf == std::string_view::npos ? bytes.size() : lf + 1;
    }
    return at;
}

// The most lines the diff gives codes to, both sides together; with more
// (4 GiB of text or more) it takes every line as changed.
constexpr std::size_t maxCodedLines = std::numeric_limits<LineCode>::max() - 1;

// Gives each new text the next code: an open-addressing hash table whose
// slots hold the code + 1 (0 when free) and, above it, the high half of the
// text's hash, so that most unequal texts are told apart without a look at
// their bytes.
class LineCodes {
public:
    explicit LineCodes(std::size_t maxLines) {
        std::size_t size = 16;
        while (size < 2 * maxLines) size *= 2;
        slots_.assign(size, 0);
        texts_.reserve(maxLines);
    }

    LineCode code(std::string_view line) {
        const std::uint64_t hash = std::hash<std::string_view>{}(line);
        const std::uint64_t tag = hash & ~codeMask;
        const std::size_t mask = slots_.size() - 1;
        for (auto slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
            const std::uint64_t taken = slots_[slot];
            if (taken == 0) {
                texts_.push_back(line);
                slots_[slot] = tag | texts_.size();
                return static_cast<LineCode>(texts_.size() - 1);
            }
            const auto code = static_cast<LineCode>((taken & codeMask) - 1);
            if ((taken & ~codeMask) == tag && texts_[code] == line) return code;
        }
    }

    [[nodiscard]] std::size_t count() const { return texts_.size(); }

private:
    static constexpr std::uint64_t codeMask = 0xFFFFFFFF;
    std::vector<std::uint64_t> slots_;
    std::vector<std::string_view> texts_;  // by code
};

}  // namespace

// The lines of bytes from begin to end, which start and end at line boundaries.
Lines splitLines(std::string_view bytes, std::size_t begin, std::size_t end) {
    Lines lines{bytes, {}};
    std::size_t at = begin;
    while (at < end) {
        lines.starts.push_back(at);
        const void* lf = std::memchr(bytes.data() + at, '\n', end - at);
        at = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1 : end;
    }
    lines.starts.push_back(end);
    return lines;
}

CodedLines codeLines(std::string_view oldBytes, std::string_view newBytes, std::size_t context) {
    // Only the lines between the common start and end are compared; up to
    // context lines of each around them are taken along.
    const std::size_t prefix = commonPrefix(oldBytes, newBytes);
    const std::size_t suffix = commonSuffix(oldBytes, newBytes, prefix);
    const std::size_t begin = linesBefore(oldBytes, prefix, context);
    const std::size_t tail = oldBytes.size() - linesAfter(oldBytes, oldBytes.size() - suffix, context);
    CodedLines coded{splitLines(oldBytes, begin, oldBytes.size() - tail),
                     splitLines(newBytes, begin, newBytes.size() - tail),
                     lineCount(oldBytes, 0, begin),
                     lineCount(oldBytes, begin, prefix),
                     lineCount(oldBytes, oldBytes.size() - suffix, oldBytes.size() - tail),
                     true,
                     {},
                     {}};
    const std::size_t aSize = coded.a.count() - coded.lead - coded.trail;
    const std::size_t bSize = coded.b.count() - coded.lead - coded.trail;
    if (aSize + bSize > maxCodedLines) {
        coded.coded = false;
        return coded;
    }
    coded.aCodes.resize(aSize);
    coded.bCodes.resize(bSize);
    LineCodes codes(aSize + bSize);
    for (std::size_t i = 0; i < aSize; ++i) coded.aCodes[i] = codes.code(coded.a.line(coded.lead + i));
    for (std::size_t i = 0; i < bSize; ++i) coded.bCodes[i] = codes.code(coded.b.line(coded.lead + i));
    return coded;
}

}  // namespace fsnap
