// SPDX-License-Identifier: MIT
// Ignore files: their lines, their patterns against paths, and the rules of
// several folders stacked, as git reads them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/ignore.hpp"

namespace fsnap {
namespace {

// Each text is parsed in one call and the result compared in order, since the rules built from
// these patterns depend on which line comes later. The slashes become flags: in "/build/" the
// leading one sets anchored and the trailing one folderOnly, leaving "build". A slash inside also
// anchors, so "doc/frotz/" is anchored while "build/" is not.
TEST(IgnoreLines, ReadEachLineAsGitDoes) {
    const struct {
        const char* text;
        // The cases fill IgnorePattern by position, and its last three fields are all bools, so
        // reordering them in the struct would still compile but change what each case expects.
        std::vector<IgnorePattern> patterns;  // glob, negated, folderOnly, anchored
    } cases[] = {
        {"", {}},
        {"# a comment\n\n   \n", {}},
        {"*.o", {{"*.o", false, false, false}}},
        {"*.o\n*.a\n", {{"*.o", false, false, false}, {"*.a", false, false, false}}},
        // A CR before the LF ends the line; then trailing spaces go.
        {"*.o\r\nb.txt \r\n", {{"*.o", false, false, false}, {"b.txt", false, false, false}}},
        {"name   ", {{"name", false, false, false}}},
        {"name\\ ", {{"name\\ ", false, false, false}}},
        {"name\\  ", {{"name\\ ", false, false, false}}},
        {"\\#not-a-comment", {{"\\#not-a-comment", false, false, false}}},
        {"!keep.o", {{"keep.o", true, false, false}}},
        {"\\!bang", {{"\\!bang", false, false, false}}},
        {"build/", {{"build", false, true, false}}},
        {"/build", {{"build", false, false, true}}},
        {"/build/", {{"build", false, true, true}}},
        {"doc/frotz/", {{"doc/frotz", false, true, true}}},
        {"**/logs", {{"**/logs", false, false, true}}},
        {"!/a/b/", {{"a/b", true, true, true}}},
        // Nothing left of the pattern: no line.
        {"!\n/\n!/\n", {}},
        {"\xEF\xBB\xBF*.tmp", {{"*.tmp", false, false, false}}},
        {"  lead", {{"  lead", false, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto patterns = readIgnorePatterns(c.text);
        // This has to be an ASSERT: the loop below indexes both lists by the same i, and a shorter
        // expected list would be read past its end. It also ends the test at the first wrong
        // count, so later cases do not run.
        ASSERT_EQ(patterns.size(), c.patterns.size());
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            // Escapes stay in the glob, as in "\\#not-a-comment", because the matcher resolves
            // them later. Removing them here would turn an escaped "*" into a wildcard.
            EXPECT_EQ(patterns[i].glob, c.patterns[i].glob);
            EXPECT_EQ(patterns[i].negated, c.patterns[i].negated);
            EXPECT_EQ(patterns[i].folderOnly, c.patterns[i].folderOnly);
            EXPECT_EQ(patterns[i].anchored, c.patterns[i].anchored);
        }
    }
}

// The glob must cover the whole text, so "abc" does not match "abcd". Neither "*", "?" nor a
// negated set such as "[!a]" takes a "/". Malformed globs are expected to match nothing rather
// than stand for themselves: "[x" fails even against the text "[x", and so does a glob ending in a
// lone backslash.
TEST(IgnoreGlobs, MatchAsGitsPatternsDo) {
    const struct {
        const char* glob;
        const char* text;
        bool matches;
    } cases[] = {
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"*", "anything", true},
        {"*", "", true},
        {"*", "a/b", false},
        {"*.o", "main.o", true},
        {"*.o", "main.c", false},
        {"*.o", ".o", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"?", "a", true},
        {"?", "", false},
        {"?", "/", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]", "d", true},
        {"[!a-c]", "b", false},
        {"[^a-c]", "d", true},
        {"[^a-c]", "a", false},
        {"[!a]", "/", false},
        {"[]a]", "]", true},
        {"[]a]", "a", true},
        {"[!]]", "]", false},
        {"[!]]", "x", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[c-a]", "b", false},
        {"[\\]]", "]", true},
        {"[[:digit:]]x", "7x", true},
        {"[[:digit:]]x", "ax", false},
        {"[[:alpha:][:digit:]]", "Q", true},
        {"[[:upper:]]", "q", false},
        {"[[:nope:]]", "n", false},
        {"[x", "[x", false},
        {"a\\", "a\\", false},
        {"a\\*", "a*", true},
        {"a\\*", "ab", false},
        {"\\[x]", "[x]", true},
        // "**" between slashes, at the start, at the end.
        {"**/foo", "foo", true},
        {"**/foo", "a/b/foo", true},
        {"**/foo", "a/xfoo", false},
        {"**/foo/bar", "x/foo/bar", true},
        {"abc/**", "abc/x", true},
        {"abc/**", "abc/x/y", true},
        {"abc/**", "abc", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/xb", false},
        {"**", "a/b/c", true},
        // Anywhere else "**" is one "*".
        {"a**b", "axxb", true},
        {"a**b", "ax/xb", false},
        {"**foo", "a/foo", false},
        {"foo**/bar", "foo/bar", true},
        {"foo**/bar", "fooX/bar", true},
        {"foo**/bar", "foo/x/bar", true},
        {"x/a**b", "x/ax/yb", false},
        {"x/**b", "x/a/b", false},
        {"a/***/b", "a/x/y/b", true},
        {"*/b", "a/b", true},
        {"*/b", "a/x/b", false},
    };
    for (const auto& c : cases) {
        // The std::string comes first because two plain char pointers cannot be joined with +.
        SCOPED_TRACE(std::string(c.glob) + " against " + c.text);
        EXPECT_EQ(globMatches(c.glob, c.text), c.matches);
    }
}

TEST(IgnorePatterns, MatchNamesAnywhereOrPathsFromTheirFolder) {
    const struct {
        const char* line;
        const char* path;
        // Matters for patterns ending in a slash: "build/" matches "src/build" when this is true
        // and not when it is false.
        bool isFolder;
        bool matches;
    } cases[] = {
        {"*.o", "main.o", false, true},
        {"*.o", "src/deep/main.o", false, true},
        {"build", "build", true, true},
        {"build", "src/build", false, true},
        {"build/", "src/build", true, true},
        {"build/", "src/build", false, false},
        {"/build", "build", true, true},
        {"/build", "src/build", true, false},
        {"doc/frotz", "doc/frotz", true, true},
        {"doc/frotz", "a/doc/frotz", true, false},
        {"doc/*.txt", "doc/a.txt", false, true},
        {"doc/*.txt", "doc/x/a.txt", false, false},
        {"**/logs", "logs", true, true},
        {"**/logs", "a/b/logs", true, true},
        {"**/logs/debug.log", "x/logs/debug.log", false, true},
        {"logs/**", "logs/a", false, true},
        {"logs/**", "logs", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " against " + c.path);
        const auto patterns = readIgnorePatterns(c.line);
        // Guards patterns[0] below, so a case's line must yield exactly one pattern; a comment or
        // an empty line cannot be used here.
        ASSERT_EQ(patterns.size(), 1U);
        EXPECT_EQ(patternMatches(patterns[0], c.path, c.isFolder), c.matches);
    }
}

// A small tree of rules: the top folder's files, then sub's, asked about
// entries in either.
TEST(IgnoreRules, LaterLinesAndDeeperFoldersWin) {
    const struct {
        const char* name;
        const char* top;
        const char* topFsnap;  // .fsnapignore beside the top's .gitignore
        const char* sub;
        // When false, the sub text is never added, which is how a case shows that a deeper file
        // has no say over entries in the top folder.
        bool inSub;
        // A bare name in the folder being asked about, not a path from the top: with inSub set,
        // "a.o" stands for "sub/a.o".
        const char* entry;
        bool isFolder;
        bool excluded;
    } cases[] = {
        {"nothing", "", "", "", false, "a.o", false, false},
        {"a pattern", "*.o", "", "", false, "a.o", false, true},
        {"a pattern below", "*.o", "", "", true, "a.o", false, true},
        {"taken back", "*.o\n!keep.o", "", "", false, "keep.o", false, false},
        {"taken back then out", "!keep.o\n*.o", "", "", false, "keep.o", false, true},
        {"deeper wins", "*.o", "", "!keep.o", true, "keep.o", false, false},
        {"deeper leaves out", "!*.o", "", "*.o", true, "a.o", false, true},
        {"the deeper file's folder", "", "", "/a.o", false, "a.o", false, false},
        {"anchored below", "", "", "/a.o", true, "a.o", false, true},
        {"anchored to the top", "/sub/a.o", "", "", true, "a.o", false, true},
        {"anchored elsewhere", "/a.o", "", "", true, "a.o", false, false},
        {"fsnapignore wins", "*.log", "!important.log", "", false, "important.log", false, false},
        {"fsnapignore leaves out", "!x", "x", "", false, "x", false, true},
        {"folders only", "out/", "", "", false, "out", false, false},
        {"folders only, a folder", "out/", "", "", true, "out", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order decides the winner. With "*.log" added first and "!important.log" second, the
        // second line has the last word and important.log is kept; swapped, it would be left out.
        const IgnoreRules top = IgnoreRules().adding(c.top).adding(c.topFsnap);
        // The step below comes before adding, so that sub's patterns count from sub. Its "/a.o"
        // then matches a.o there, while the top's "/sub/a.o" still matches the same entry by its
        // path from the top.
        const IgnoreRules rules = c.inSub ? top.below("sub").adding(c.sub) : top;
        EXPECT_EQ(rules.excludes(c.entry, c.isFolder), c.excluded);
    }
}

TEST(IgnoreRules, NoPatternMeansNoRules) {
    // Comments and blank lines yield no pattern, so a text made only of them leaves the rules
    // empty.
    EXPECT_TRUE(IgnoreRules().adding("# only a comment\n\n").empty());
    EXPECT_FALSE(IgnoreRules().adding("x").empty());
    // Rules added in a folder below keep their paths from it.
    const IgnoreRules rules = IgnoreRules().below("a").below("b").adding("/c/d");
    // Seen from b, where the pattern was added, this entry's path is "c/d", which "/c/d" matches.
    // The folders a and b above it play no part.
    EXPECT_TRUE(rules.below("c").excludes("d", false));
    // Asked in b itself, the path is just "d", so the anchored pattern does not apply.
    EXPECT_FALSE(rules.excludes("d", false));
}

// A trailing tilde is enough, even as the whole name, but hashes must stand at both ends. A single
// "#" is not a backup, as one character cannot serve as both.
TEST(EditorBackups, AreNamesEndingInATildeOrWithinHashes) {
    const struct {
        const char* name;
        bool backup;
    } cases[] = {
        {"notes.md~", true},  {"~", true},       {"#notes.md#", true}, {"notes.md", false},
        {"#notes.md", false}, {"notes#", false}, {"~notes", false},    {"#", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isEditorBackup(c.name), c.backup);
    }
}

// The signature must be the very first bytes, and whatever follows it is ignored. One missing
// digit, a leading space or an empty text makes it no tag.
TEST(CacheDirectoryTag, BeginsWithTheSignature) {
    EXPECT_TRUE(isCacheDirectoryTag("Signature: 8a477f597d28d172789f06886806bc55"));
    EXPECT_TRUE(isCacheDirectoryTag("Signature: 8a477f597d28d172789f06886806bc55\n# made by a build\n"));
    EXPECT_FALSE(isCacheDirectoryTag("Signature: 8a477f597d28d172789f06886806bc5"));
    EXPECT_FALSE(isCacheDirectoryTag(" Signature: 8a477f597d28d172789f06886806bc55"));
    EXPECT_FALSE(isCacheDirectoryTag(""));
}

}  // namespace
}  // namespace fsnap
