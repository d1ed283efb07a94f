// SPDX-License-Identifier: MIT
// What a folder's ignore files leave out, read as git reads them: the text
// of .gitignore, .fsnapignore and info/exclude in, a decision for an entry
// out. Plain values, no system call: the walk reads the files and asks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fsnap {

// One line of an ignore file, read.
struct IgnorePattern {
    // The pattern without its "!", its leading and its trailing "/"; its
    // escapes are still in it.
    std::string glob;
    bool negated = false;     // "!": takes back what an earlier line left out
    bool folderOnly = false;  // a trailing "/": matches folders only
    // A "/" at the start or in the middle: the pattern is matched against
    // the path under its file's folder; without, against the entry's name
    // at any depth.
    bool anchored = false;
};

// The patterns of an ignore file's text, in its order: a line is split at
// LF (a CR before it dropped), blank lines and "#" comments are skipped,
// trailing spaces are dropped unless escaped by "\", and a UTF-8 byte order
// mark at the start is passed over.
std::vector<IgnorePattern> readIgnorePatterns(std::string_view text);

// Whether glob matches text, a path whose parts are joined by "/", as git's
// patterns match: "*" and "?" and "[...]" (ranges, "!" or "^" to negate,
// "[:digit:]" and the like) never match a "/"; "**" between slashes (or at
// either end) matches any number of folders; "\" makes the next byte
// plain. A malformed pattern (an unclosed "[", a "\" at the end) matches
// nothing.
bool globMatches(std::string_view glob, std::string_view text);

// Whether the pattern matches the entry at path (its parts joined by "/",
// under the folder of the pattern's file).
bool patternMatches(const IgnorePattern& pattern, std::string_view path, bool isFolder);

// Editors' backup and autosave files: a name ending in "~" or of the form
// "#NAME#".
bool isEditorBackup(std::string_view name);

// Whether text begins with the signature of a CACHEDIR.TAG, which marks a
// folder of cached data that need not be kept.
bool isCacheDirectoryTag(std::string_view text);

// The ignore rules in force in one folder: the patterns of the ignore files
// of the folders above it and of its own. Later lines of a file win over
// earlier ones, and a deeper folder's files over a shallower one's. Cheap
// to copy: the levels are shared.
class IgnoreRules {
public:
    // The rules of a folder whose files add nothing: nothing is left out.
    IgnoreRules() = default;

    // These rules with the patterns of text added in this folder, above
    // every pattern added before (so .gitignore first, then .fsnapignore).
    [[nodiscard]] IgnoreRules adding(std::string_view text) const;

    // The rules in force in the folder name below this one.
    [[nodiscard]] IgnoreRules below(std::string_view name) const;

    // Whether the entry name of this folder is left out. The rules of the
    // folders above an entry are not asked about those folders: a caller
    // that does not go into a folder left out never asks about an entry in
    // it, which is how a file in such a folder cannot be taken back.
    [[nodiscard]] bool excludes(std::string_view name, bool isFolder) const;

    // Whether any pattern is in force.
    [[nodiscard]] bool empty() const { return !level_; }

private:
    struct Level;
    std::shared_ptr<const Level> level_;
    // This folder's path from the folder whose rules came first, each part
    // followed by "/".
    std::string path_;
};

}  // namespace fsnap
