// SPDX-License-Identifier: MIT
// The files under a folder: what a FILE that is a folder (with --recursive)
// or a watch-list line ending in a separator stands for. Every action runs
// on each of them exactly as if it had been named alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/ignore_files.hpp"
#include "platform/folder.hpp"

namespace fsnap {

// One file under a folder, or the history of one that is gone.
struct TreeEntry {
    // The folder as given joined with the file's path under it.
    std::string path;
    // The folder it is in, as the walk names it (the top one as given).
    std::string folder;
    // The file is gone and only its snapshot folder is left: a history of a
    // deleted file, which --list shows and --prune/--keep thin.
    bool deleted = false;
    // The folder it is in, open (shared by every entry of that folder):
    // what acting on the entry goes through (SnapshotTarget::at), so that
    // nothing changed on the way to it since the walk leads elsewhere.
    platform::SharedFolder at{};
};

// A folder under the tree that could not be read: its files are missing
// from the walk, the rest is there.
struct TreeFailure {
    std::string folder;
    std::error_code error;
    // folder is the path of an ignore file that could not be read: the
    // walk went on without its rules.
    bool ignoreFile = false;
};

struct Tree {
    // The files and the histories of deleted files, by path, byte by byte.
    std::vector<TreeEntry> entries;
    // Every folder walked, the top one first, as paths joined like entries'.
    std::vector<std::string> folders;
    // The ignore rules in force in each of folders.
    std::vector<IgnoreRules> rules;
    std::vector<TreeFailure> failures;
};

// Whether name stands for the files under a folder: with recursive, a name
// that is a folder's (links followed) or ends in a separator; a watch-list
// line (fromWatchList) that ends in a separator even without, since no
// file's name ends so.
bool standsForFolder(std::string_view name, bool recursive, bool fromWatchList);

// What the entry name in folder (a folder of a tree, opened by its path) is
// to the walk, by the rule the walk itself follows (ignore files aside).
enum class Walked {
    file,      // a file under the tree
    folder,    // a folder to walk
    passedBy,  // hidden, a snapshot folder, a link, or no file at all
};
Walked walkedAs(const std::string& folder, std::string_view name);

// path joined with name below it by the system's separator: "docs" and
// "a.txt" give "docs/a.txt" ("docs\a.txt" on Windows); a path ending in a
// separator gets none added.
std::string joinPath(std::string_view path, std::string_view name);

// Walks the folder (links followed for it alone) and every folder below it,
// each opened from its parent's handle without following a link.
// Passed by: entries whose name begins with "." (hidden files and folders,
// the watch list, pending files); snapshot folders (a folder "_NAME" that
// holds a snapshot of NAME, or beside which NAME exists) and all inside
// them; links, which are not followed; and anything that is not a plain
// file or a folder. A snapshot folder whose file is gone gives a deleted
// entry. A folder that cannot be read is one failure; the walk goes on.
// Also passed by: what the ignore files leave out (ignored), and a folder
// below the top that holds a CACHEDIR.TAG (isCacheFolder); a folder left
// out is not looked into. The top is never left out itself. An ignore file
// that cannot be read is a failure; the walk goes on without it.
// entering, when given, is called with each folder, open, just before it is
// listed: a watch put on the folder there misses nothing made in it later.
// inherited, when given, are the rules in force in folder as a folder found
// below a top walked before: then none above it is read, no --exclude
// added, and its own CACHEDIR.TAG counts.
Tree walkTree(const std::string& folder, const IgnoreSettings& settings,
              const std::function<void(const platform::Folder&)>& entering = {},
              const std::optional<IgnoreRules>& inherited = std::nullopt);

}  // namespace fsnap
