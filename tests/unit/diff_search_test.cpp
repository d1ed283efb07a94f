// SPDX-License-Identifier: MIT
// The diff's search on integer sequences: its answer must pair up equal
// elements in order, change exactly the others, and, where the cost limit
// does not cut it short, change as few as the longest common subsequence
// allows.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "diff/search.hpp"
#include "lcs.hpp"

namespace fsnap {
namespace {

using Codes = std::vector<LineCode>;

// Checks that changes turns a into b: the elements left unchanged on both
// sides are the same sequence, and how many changed.
testing::AssertionResult pairsUp(const Codes& a, const Codes& b, const ElementChanges& changes,
                                 std::size_t& changed) {
    if (changes.deleted.size() != a.size() || changes.inserted.size() != b.size())
        return testing::AssertionFailure() << "a flag count differs from its sequence's length";
    Codes keptA;
    Codes keptB;
    changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (changes.deleted[i])
            ++changed;
        else
            keptA.push_back(a[i]);
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (changes.inserted[j])
            ++changed;
        else
            keptB.push_back(b[j]);
    }
    if (keptA != keptB) return testing::AssertionFailure() << "the unchanged elements do not pair up";
    return testing::AssertionSuccess();
}

TEST(DiffSearch, ChangesTheFewestElements) {
    const struct {
        const char* title;
        Codes a;
        Codes b;
    } cases[] = {
        {"both empty", {}, {}},
        {"a empty", {}, {0, 1, 2}},
        {"b empty", {0, 1, 2}, {}},
        {"equal", {0, 1, 2, 1}, {0, 1, 2, 1}},
        {"nothing shared", {0, 1}, {2, 3}},
        {"one inserted in the middle", {0, 1, 2}, {0, 3, 1, 2}},
        {"moved to the end", {0, 1, 2, 3}, {1, 2, 3, 0}},
        {"repeats", {0, 0, 1, 0, 0}, {0, 1, 0, 1, 0}},
        {"reversed", {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::size_t changed = 0;
        ASSERT_TRUE(pairsUp(c.a, c.b, changedElements(c.a, c.b), changed));
        EXPECT_EQ(changed, c.a.size() + c.b.size() - 2 * test::longestCommonSubsequence(c.a, c.b));
    }
}

// Random sequences over a few values, so that values repeat and many
// shortest answers exist.
Codes randomCodes(std::mt19937& random, std::size_t maxLength, LineCode values) {
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<LineCode> value(0, values - 1);
    Codes codes(length(random));
    for (auto& code : codes) code = value(random);
    return codes;
}

TEST(DiffSearch, RandomSequencesMatchTheLongestCommonSubsequence) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        const LineCode values = round % 2 == 0 ? 3 : 8;
        const Codes a = randomCodes(random, 40, values);
        const Codes b = randomCodes(random, 40, values);
        SCOPED_TRACE("round " + std::to_string(round));
        std::size_t changed = 0;
        ASSERT_TRUE(pairsUp(a, b, changedElements(a, b), changed));
        ASSERT_EQ(changed, a.size() + b.size() - 2 * test::longestCommonSubsequence(a, b));
    }
}

// A search cut short still pairs equal elements only, in order.
TEST(DiffSearch, ACostLimitStillGivesAnAnswerThatPairsUp) {
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        const Codes a = randomCodes(random, 200, 5);
        const Codes b = randomCodes(random, 200, 5);
        SCOPED_TRACE("round " + std::to_string(round));
        std::size_t changed = 0;
        ASSERT_TRUE(pairsUp(a, b, changedElements(a, b, 1), changed));
        ASSERT_GE(changed, a.size() + b.size() - 2 * test::longestCommonSubsequence(a, b));
    }
}

// Runs of changes slide as diff -u places them: a run of deletions goes
// where it meets the insertions ("-x x +y" becomes " x -x +y"), and otherwise
// as far down as equal elements allow.
TEST(DiffSearch, RunsSlideToWhereDiffUPutsThem) {
    const struct {
        const char* title;
        Codes a;
        Codes b;
        std::vector<char> deleted;
        std::vector<char> inserted;
    } cases[] = {
        {"beside the insertions", {0, 0}, {0, 1}, {0, 1}, {0, 1}},
        // y e e y y e e x e e against y z e y y c e e x e e: the deleted e
        // goes beside the z that takes its place.
        {"beside the insertion it makes way for",
         {0, 1, 1, 0, 0, 1, 1, 2, 1, 1},
         {0, 3, 1, 0, 0, 4, 1, 1, 2, 1, 1},
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"between different elements", {0, 1, 0, 2}, {0, 2}, {0, 1, 1, 0}, {0, 0}},
        {"down past repeats", {2, 0, 0, 0}, {2, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}},
        {"down to the insertions past repeats", {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const ElementChanges changes = changedElements(c.a, c.b);
        EXPECT_EQ(changes.deleted, c.deleted);
        EXPECT_EQ(changes.inserted, c.inserted);
    }
}

}  // namespace
}  // namespace fsnap
