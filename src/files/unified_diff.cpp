// SPDX-License-Identifier: MIT
// The diff works on lines as codes: the common start and end of the two
// inputs are set aside at once, the lines between get codes so that equal
// lines share a code, lines that occur on one side only are changes by
// definition, and Myers' O(ND) algorithm, with its linear-space refinement,
// pairs up the rest. A cost limit turns a search that runs too long into a
// split at the furthest point reached, so that inputs that differ throughout
// still end in bounded time, with a correct if longer diff.
#include "files/unified_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace fsnap {
namespace {

constexpr std::size_t binaryProbeSize = 8192;
constexpr std::size_t contextLines = 3;

// The lines of one side that the diff looks at, as offsets into its bytes.
struct Lines {
    std::string_view bytes;
    std::vector<std::size_t> starts;  // where each line starts, then where the last one ends

    [[nodiscard]] std::size_t count() const { return starts.size() - 1; }
    [[nodiscard]] std::string_view line(std::size_t i) const {
        return bytes.substr(starts[i], starts[i + 1] - starts[i]);
    }
};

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

// A code for a line's text: equal lines, and only they, have equal codes.
using LineCode = std::uint32_t;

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

// Marks the lines of x to delete and of y to insert so that the rest pair up
// in order. Myers' search runs forward from the start and backward from the
// end of a range at once, one edit step at a time, until the two meet on a
// diagonal; the point where they meet splits the range in two, which are
// compared in turn. A search that takes costLimit steps without meeting
// splits at the furthest point either side reached, unless the range is known
// to be cheap (it lies behind a split on the shortest path).
class Comparer {
public:
    Comparer(const std::vector<LineCode>& x, const std::vector<LineCode>& y, std::ptrdiff_t costLimit)
        : x_(x.data()),
          y_(y.data()),
          costLimit_(costLimit),
          // Not cleared: only the diagonals a search reaches are written and
          // read, and the pages of the others are never touched.
          diagonals_(std::make_unique_for_overwrite<std::ptrdiff_t[]>(2 * (x.size() + y.size() + 3))),
          xChanged_(x.size(), 0),
          yChanged_(y.size(), 0) {
        // Diagonal k (x - y) runs from -ySize to xSize; one more each side.
        const auto ySize = static_cast<std::ptrdiff_t>(y.size());
        forward_ = diagonals_.get() + ySize + 1;
        backward_ = forward_ + static_cast<std::ptrdiff_t>(x.size() + y.size() + 3);
        compare(static_cast<std::ptrdiff_t>(x.size()), ySize);
    }

    [[nodiscard]] const std::vector<char>& xChanged() const { return xChanged_; }
    [[nodiscard]] const std::vector<char>& yChanged() const { return yChanged_; }

private:
    struct Range {
        std::ptrdiff_t xBegin, xEnd, yBegin, yEnd;
        bool minimal;  // no cost limit: a shortest path is known to be short
    };

    // Where a range splits in two, and which parts have a short shortest path.
    struct Split {
        std::ptrdiff_t x, y;
        bool minimalBefore, minimalAfter;
    };

    static constexpr std::ptrdiff_t noForward = -1;
    static constexpr std::ptrdiff_t noBackward = std::numeric_limits<std::ptrdiff_t>::max();

    void compare(std::ptrdiff_t xSize, std::ptrdiff_t ySize) {
        std::vector<Range> pending{{0, xSize, 0, ySize, false}};
        while (!pending.empty()) {
            Range r = pending.back();
            pending.pop_back();
            while (r.xBegin < r.xEnd && r.yBegin < r.yEnd && x_[r.xBegin] == y_[r.yBegin]) {
                ++r.xBegin;
                ++r.yBegin;
            }
            while (r.xBegin < r.xEnd && r.yBegin < r.yEnd && x_[r.xEnd - 1] == y_[r.yEnd - 1]) {
                --r.xEnd;
                --r.yEnd;
            }
            if (r.xBegin == r.xEnd) {
                std::fill(yChanged_.begin() + r.yBegin, yChanged_.begin() + r.yEnd, 1);
            } else if (r.yBegin == r.yEnd) {
                std::fill(xChanged_.begin() + r.xBegin, xChanged_.begin() + r.xEnd, 1);
            } else {
                const Split split = findSplit(r);
                pending.push_back({split.x, r.xEnd, split.y, r.yEnd, split.minimalAfter});
                pending.push_back({r.xBegin, split.x, r.yBegin, split.y, split.minimalBefore});
            }
        }
    }

    // Where to split r, which neither starts nor ends with equal lines and
    // has lines on both sides.
    Split findSplit(const Range& r) {
        std::ptrdiff_t* const fd = forward_;   // furthest x reached on each diagonal from the start
        std::ptrdiff_t* const bd = backward_;  // least x reached on each diagonal from the end
        const std::ptrdiff_t dMin = r.xBegin - r.yEnd;
        const std::ptrdiff_t dMax = r.xEnd - r.yBegin;
        const std::ptrdiff_t fMid = r.xBegin - r.yBegin;
        const std::ptrdiff_t bMid = r.xEnd - r.yEnd;
        std::ptrdiff_t fMin = fMid;
        std::ptrdiff_t fMax = fMid;
        std::ptrdiff_t bMin = bMid;
        std::ptrdiff_t bMax = bMid;
        // With an odd distance between the two start diagonals, the paths
        // meet on a forward step, otherwise on a backward one.
        const bool odd = ((fMid - bMid) & 1) != 0;
        fd[fMid] = r.xBegin;
        bd[bMid] = r.xEnd;
        for (std::ptrdiff_t cost = 1;; ++cost) {
            // One more edit from each diagonal's furthest point: right
            // (deleting x's line) from the diagonal below or down (inserting
            // y's) from the one above, whichever gets further, then along
            // equal lines. A step right from r's right edge (or down from its
            // bottom) leaves r; such a point is never where the searches
            // first meet, since the path along the edge meets the other
            // search at a lower cost, and the cut below takes it back into r.
            if (fMin > dMin) {
                fd[--fMin - 1] = noForward;
            } else {
                ++fMin;
            }
            if (fMax < dMax) {
                fd[++fMax + 1] = noForward;
            } else {
                --fMax;
            }
            for (std::ptrdiff_t d = fMax; d >= fMin; d -= 2) {
                const std::ptrdiff_t below = fd[d - 1];
                const std::ptrdiff_t above = fd[d + 1];
                std::ptrdiff_t x = below < above ? above : below + 1;
                std::ptrdiff_t y = x - d;
                while (x < r.xEnd && y < r.yEnd && x_[x] == y_[y]) {
                    ++x;
                    ++y;
                }
                fd[d] = x;
                if (odd && bMin <= d && d <= bMax && bd[d] <= x) return {x, y, true, true};
            }
            // The same backward: left from the diagonal above, up from the
            // one below.
            if (bMin > dMin) {
                bd[--bMin - 1] = noBackward;
            } else {
                ++bMin;
            }
            if (bMax < dMax) {
                bd[++bMax + 1] = noBackward;
            } else {
                --bMax;
            }
            for (std::ptrdiff_t d = bMax; d >= bMin; d -= 2) {
                const std::ptrdiff_t below = bd[d - 1];
                const std::ptrdiff_t above = bd[d + 1];
                std::ptrdiff_t x = below < above ? below : above - 1;
                std::ptrdiff_t y = x - d;
                while (x > r.xBegin && y > r.yBegin && x_[x - 1] == y_[y - 1]) {
                    --x;
                    --y;
                }
                bd[d] = x;
                if (!odd && fMin <= d && d <= fMax && x <= fd[d]) return {x, y, true, true};
            }
            if (r.minimal || cost < costLimit_) continue;

            // Too costly: split where either search got furthest from its
            // own corner. The side it got there from has a path of at most
            // this cost, so its part is cheap.
            std::ptrdiff_t fBestSum = -1;
            std::ptrdiff_t fBestX = 0;
            for (std::ptrdiff_t d = fMax; d >= fMin; d -= 2) {
                std::ptrdiff_t x = std::min(fd[d], r.xEnd);
                if (x - d > r.yEnd) x = r.yEnd + d;
                if (2 * x - d > fBestSum) {
                    fBestSum = 2 * x - d;
                    fBestX = x;
                }
            }
            std::ptrdiff_t bBestSum = noBackward;
            std::ptrdiff_t bBestX = 0;
            for (std::ptrdiff_t d = bMax; d >= bMin; d -= 2) {
                std::ptrdiff_t x = std::max(bd[d], r.xBegin);
                if (x - d < r.yBegin) x = r.yBegin + d;
                if (2 * x - d < bBestSum) {
                    bBestSum = 2 * x - d;
                    bBestX = x;
                }
            }
            if ((r.xEnd + r.yEnd) - bBestSum < fBestSum - (r.xBegin + r.yBegin)) {
                return {fBestX, fBestSum - fBestX, true, false};
            }
            return {bBestX, bBestSum - bBestX, false, true};
        }
    }

    const LineCode* x_;
    const LineCode* y_;
    std::ptrdiff_t costLimit_;
    std::unique_ptr<std::ptrdiff_t[]> diagonals_;
    std::ptrdiff_t* forward_ = nullptr;
    std::ptrdiff_t* backward_ = nullptr;
    std::vector<char> xChanged_;
    std::vector<char> yChanged_;
};

// The default cost limit: about the square root of the number of diagonals,
// and at least 4096.
std::ptrdiff_t defaultCostLimit(std::size_t lines) {
    std::ptrdiff_t limit = 1;
    for (std::size_t diagonals = lines + 3; diagonals != 0; diagonals >>= 2) limit *= 2;
    return std::max<std::ptrdiff_t>(4096, limit);
}

// Which lines of a and b are deleted and inserted: a flag per line, and a
// clear one before the first line and after the last, where scans stop.
class Changes {
public:
    Changes(std::size_t aCount, std::size_t bCount) : deleted_(aCount + 2, 0), inserted_(bCount + 2, 0) {}

    char* deleted() { return deleted_.data() + 1; }
    char* inserted() { return inserted_.data() + 1; }
    [[nodiscard]] const char* deleted() const { return deleted_.data() + 1; }
    [[nodiscard]] const char* inserted() const { return inserted_.data() + 1; }
    [[nodiscard]] std::size_t aCount() const { return deleted_.size() - 2; }
    [[nodiscard]] std::size_t bCount() const { return inserted_.size() - 2; }

private:
    std::vector<char> deleted_;
    std::vector<char> inserted_;
};

// Slides each run of changed lines of one side as far up as equal lines
// allow, so that it joins the runs before it, then down to join the runs
// after it, and back up to where it lines up with a run of the other side's
// changes if it passed one: "-x\n x\n+y" becomes " x\n-x\n+y". The number
// of changes stays the same. codes says which lines are equal; other
// holds the other side's flags; both have clear flags before and after.
void shiftRuns(const LineCode* codes, char* changed, const char* other, std::ptrdiff_t end) {
    std::ptrdiff_t i = 0;
    std::ptrdiff_t j = 0;  // the place in the other side that corresponds to i
    for (;;) {
        while (i < end && !changed[i]) {
            while (other[j++]) {
            }
            ++i;
        }
        if (i == end) return;
        std::ptrdiff_t start = i;
        while (changed[++i]) {
        }
        while (other[j]) ++j;

        std::ptrdiff_t corresponding = end;  // where the run last ended beside a run of the other side
        std::ptrdiff_t length = 0;
        do {
            length = i - start;
            while (start > 0 && codes[start - 1] == codes[i - 1]) {
                changed[--start] = 1;
                changed[--i] = 0;
                while (changed[start - 1]) --start;
                while (other[--j]) {
                }
            }
            corresponding = other[j - 1] ? i : end;
            while (i != end && codes[start] == codes[i]) {
                changed[start++] = 0;
                changed[i++] = 1;
                while (changed[i]) ++i;
                while (other[++j]) corresponding = i;
            }
        } while (length != i - start);

        while (corresponding < i) {
            changed[--start] = 1;
            changed[--i] = 0;
            while (other[--j]) {
            }
        }
    }
}

// The changes between a and b, whose first lead and last trail lines are the
// same on both sides and only there to be shown as context: they are left
// out of the comparison, so that no change is placed among them.
Changes findChanges(const Lines& a, const Lines& b, std::size_t lead, std::size_t trail,
                    const DiffOptions& options) {
    Changes changes(a.count(), b.count());
    char* const deleted = changes.deleted() + lead;
    char* const inserted = changes.inserted() + lead;
    const std::size_t aSize = a.count() - lead - trail;
    const std::size_t bSize = b.count() - lead - trail;
    if (aSize + bSize > maxCodedLines) {
        std::fill(deleted, deleted + aSize, 1);
        std::fill(inserted, inserted + bSize, 1);
        return changes;
    }
    std::vector<LineCode> aCodes(aSize);
    std::vector<LineCode> bCodes(bSize);
    std::vector<char> sides;  // for each code: 1 if on a's side, 2 if on b's, 3 both
    {
        LineCodes codes(aSize + bSize);
        for (std::size_t i = 0; i < aSize; ++i) aCodes[i] = codes.code(a.line(lead + i));
        for (std::size_t i = 0; i < bSize; ++i) bCodes[i] = codes.code(b.line(lead + i));
        sides.assign(codes.count(), 0);
    }
    for (const LineCode code : aCodes) sides[code] |= 1;
    for (const LineCode code : bCodes) sides[code] |= 2;

    {
        // A line that the other side lacks is a change in every diff; the
        // search only pairs up the others, kept in order with their places.
        const auto keepShared = [&](const std::vector<LineCode>& all, char* changed,
                                    std::vector<LineCode>& kept, std::vector<std::uint32_t>& places) {
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (sides[all[i]] == 3) {
                    kept.push_back(all[i]);
                    places.push_back(static_cast<std::uint32_t>(i));
                } else {
                    changed[i] = 1;
                }
            }
        };
        std::vector<LineCode> x;
        std::vector<LineCode> y;
        std::vector<std::uint32_t> xPlaces;
        std::vector<std::uint32_t> yPlaces;
        keepShared(aCodes, deleted, x, xPlaces);
        keepShared(bCodes, inserted, y, yPlaces);
        sides = {};

        const std::size_t limit = options.costLimit != 0
                                      ? options.costLimit
                                      : static_cast<std::size_t>(defaultCostLimit(x.size() + y.size()));
        const Comparer comparer(x, y,
                                static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                    limit, std::numeric_limits<std::ptrdiff_t>::max())));
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (comparer.xChanged()[i]) deleted[xPlaces[i]] = 1;
        }
        for (std::size_t i = 0; i < y.size(); ++i) {
            if (comparer.yChanged()[i]) inserted[yPlaces[i]] = 1;
        }
    }
    shiftRuns(aCodes.data(), deleted, inserted, static_cast<std::ptrdiff_t>(aSize));
    shiftRuns(bCodes.data(), inserted, deleted, static_cast<std::ptrdiff_t>(bSize));
    return changes;
}

// One run of deleted and inserted lines between two paired ones.
struct Change {
    std::size_t aBegin, aEnd, bBegin, bEnd;
};

std::vector<Change> runsOf(const Changes& changes) {
    std::vector<Change> runs;
    const char* const deleted = changes.deleted();
    const char* const inserted = changes.inserted();
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < changes.aCount() || j < changes.bCount()) {
        if (deleted[i] || inserted[j]) {
            Change run{i, i, j, j};
            while (deleted[i]) ++i;
            while (inserted[j]) ++j;
            run.aEnd = i;
            run.bEnd = j;
            runs.push_back(run);
        } else {
            ++i;
            ++j;
        }
    }
    return runs;
}

// A hunk header's range: "start,count" with start counted from 1, "start"
// alone for one line, and the line before the range with ",0" for none.
void appendRange(std::string& out, std::size_t begin, std::size_t count) {
    if (count == 0) {
        out += std::to_string(begin) + ",0";
    } else if (count == 1) {
        out += std::to_string(begin + 1);
    } else {
        out += std::to_string(begin + 1) + "," + std::to_string(count);
    }
}

void appendLine(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

bool looksBinary(std::string_view bytes) {
    return bytes.substr(0, binaryProbeSize).find('\0') != std::string_view::npos;
}

std::string binaryDiffLine(std::string_view oldLabel, std::string_view newLabel) {
    std::string line = "Binary files ";
    line += oldLabel;
    line += " and ";
    line += newLabel;
    line += " differ\n";
    return line;
}

std::string unifiedDiff(std::string_view oldBytes, std::string_view newBytes, std::string_view oldLabel,
                        std::string_view newLabel, const DiffOptions& options) {
    if (oldBytes == newBytes) return {};

    // Only the lines between the common start and end are compared; up to
    // three of each around them are taken along for the context.
    const std::size_t prefix = commonPrefix(oldBytes, newBytes);
    const std::size_t suffix = commonSuffix(oldBytes, newBytes, prefix);
    const std::size_t begin = linesBefore(oldBytes, prefix, contextLines);
    const std::size_t tail = oldBytes.size() - linesAfter(oldBytes, oldBytes.size() - suffix, contextLines);
    const Lines a = splitLines(oldBytes, begin, oldBytes.size() - tail);
    const Lines b = splitLines(newBytes, begin, newBytes.size() - tail);
    const std::size_t firstLine = lineCount(oldBytes, 0, begin);
    const std::size_t leading = lineCount(oldBytes, begin, prefix);
    const std::size_t trailing = lineCount(oldBytes, oldBytes.size() - suffix, oldBytes.size() - tail);
    const std::vector<Change> runs = runsOf(findChanges(a, b, leading, trailing, options));

    std::string out = "--- ";
    out += oldLabel;
    out += "\n+++ ";
    out += newLabel;
    out += '\n';
    for (std::size_t first = 0; first < runs.size();) {
        // A hunk takes in every further run that starts within twice the
        // context of the one before it ends.
        std::size_t last = first;
        while (last + 1 < runs.size() && runs[last + 1].aBegin - runs[last].aEnd <= 2 * contextLines) ++last;
        const std::size_t lead = std::min(contextLines, runs[first].aBegin);
        const std::size_t trail = std::min(contextLines, a.count() - runs[last].aEnd);
        const std::size_t aBegin = runs[first].aBegin - lead;
        const std::size_t bBegin = runs[first].bBegin - lead;
        out += "@@ -";
        appendRange(out, firstLine + aBegin, runs[last].aEnd + trail - aBegin);
        out += " +";
        appendRange(out, firstLine + bBegin, runs[last].bEnd + trail - bBegin);
        out += " @@\n";
        std::size_t i = aBegin;
        for (std::size_t k = first; k <= last; ++k) {
            for (; i < runs[k].aBegin; ++i) appendLine(out, ' ', a.line(i));
            for (; i < runs[k].aEnd; ++i) appendLine(out, '-', a.line(i));
            for (std::size_t j = runs[k].bBegin; j < runs[k].bEnd; ++j) appendLine(out, '+', b.line(j));
        }
        for (; i < runs[last].aEnd + trail; ++i) appendLine(out, ' ', a.line(i));
        first = last + 1;
    }
    return out;
}

}  // namespace fsnap
