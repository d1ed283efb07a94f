// SPDX-License-Identifier: MIT
// A walk's ignore files on the disk: which it reads in a folder and above
// the folder given, the cache-folder tag, and the one question the walk
// asks of each entry.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/ignore.hpp"
#include "platform/folder.hpp"
#include "platform/listing.hpp"

namespace fsnap {

// What a walk leaves out beyond hidden entries, snapshot folders and links,
// as the command line says.
struct IgnoreSettings {
    // false (--no-ignore): no ignore file, no CACHEDIR.TAG is read, and
    // editors' backups are taken.
    bool readIgnoreFiles = true;
    // --exclude: lines added as if at the end of a .fsnapignore at the top
    // of each folder given.
    std::vector<std::string> excludes;
};

// An ignore file that could not be read.
struct IgnoreFailure {
    std::string path;
    std::error_code error;
};

// The rules in force in the folder given, before its own ignore files: when
// it lies in a git work tree (the nearest folder above holding ".git", a
// folder or a file that names one by "gitdir:"), the work tree's
// info/exclude and the ignore files of the folders from the work tree's top
// down to the folder's parent. Nothing without readIgnoreFiles.
IgnoreRules rulesAbove(const std::string& folder, const IgnoreSettings& settings,
                       std::vector<IgnoreFailure>& failures);

// The rules in force in folder (open), whose entries are listed: above and,
// with readIgnoreFiles, its .gitignore and then its .fsnapignore (plain
// files only, read through the folder's handle), then, for a folder given
// (top), the --exclude lines.
IgnoreRules rulesIn(const platform::Folder& folder, const std::vector<platform::FolderEntry>& entries,
                    bool top, const IgnoreRules& above, const IgnoreSettings& settings,
                    std::vector<IgnoreFailure>& failures);

// Whether folder, whose entries are listed, holds a CACHEDIR.TAG that begins
// with the signature (never without readIgnoreFiles).
bool isCacheFolder(const platform::Folder& folder, const std::vector<platform::FolderEntry>& entries,
                   const IgnoreSettings& settings);

// Whether a walk passes by the entry name of a folder whose rules are
// given: an editor's backup file (unless --no-ignore), or what the rules
// leave out.
bool ignored(const IgnoreRules& rules, const IgnoreSettings& settings, std::string_view name, bool isFolder);

// Whether name is one of the files that decide what a walk leaves out in
// its folder and below: an ignore file or a CACHEDIR.TAG.
bool decidesWhatIsLeftOut(std::string_view name);

}  // namespace fsnap
