// SPDX-License-Identifier: MIT
// Myers' O(ND) search with its linear-space refinement, on codes. A cost
// limit turns a search that runs too long into a split at the furthest point
// reached, so that inputs that differ throughout still end in bounded time,
// with a correct if longer answer.
#include "diff/search.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace fsnap {
namespace {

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

}  // namespace

ElementChanges changedElements(const std::vector<LineCode>& a, const std::vector<LineCode>& b,
                               std::size_t costLimit) {
    // A clear flag before the first element and after the last, where the
    // scans of shiftRuns stop.
    std::vector<char> deletedFlags(a.size() + 2, 0);
    std::vector<char> insertedFlags(b.size() + 2, 0);
    char* const deleted = deletedFlags.data() + 1;
    char* const inserted = insertedFlags.data() + 1;
    {
        LineCode most = 0;
        for (const LineCode code : a) most = std::max(most, code);
        for (const LineCode code : b) most = std::max(most, code);
        std::vector<char> sides(static_cast<std::size_t>(most) + 1, 0);  // for each code: 1 a, 2 b, 3 both
        for (const LineCode code : a) sides[code] |= 1;
        for (const LineCode code : b) sides[code] |= 2;

        // An element that the other side lacks is a change in every answer;
        // the search only pairs up the others, kept in order with their
        // places.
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
        keepShared(a, deleted, x, xPlaces);
        keepShared(b, inserted, y, yPlaces);
        sides = {};

        const std::size_t limit =
            costLimit != 0 ? costLimit : static_cast<std::size_t>(defaultCostLimit(x.size() + y.size()));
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
    shiftRuns(a.data(), deleted, inserted, static_cast<std::ptrdiff_t>(a.size()));
    shiftRuns(b.data(), inserted, deleted, static_cast<std::ptrdiff_t>(b.size()));
    return {std::vector<char>(deleted, deleted + a.size()), std::vector<char>(inserted, inserted + b.size())};
}

}  // namespace fsnap
