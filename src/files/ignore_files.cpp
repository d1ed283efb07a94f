// SPDX-License-Identifier: MIT
// Reading a walk's ignore files: in each folder, above the folder given up
// to its git work tree's top, and the work tree's info/exclude.
#include "files/ignore_files.hpp"

#include <algorithm>
#include <array>

#include "files/tree.hpp"
#include "platform/file.hpp"
#include "platform/links.hpp"
#include "platform/listing.hpp"
#include "platform/names.hpp"
#include "platform/path_parts.hpp"

namespace fsnap {
namespace {

constexpr std::string_view gitIgnoreName = ".gitignore";
constexpr std::string_view fsnapIgnoreName = ".fsnapignore";
constexpr std::string_view cacheTagName = "CACHEDIR.TAG";

// Up to limit bytes of an open file: the one way a walk reads an ignore
// file's text.
std::error_code readOpen(platform::File& file, std::string& text, std::size_t limit) {
    text.clear();
    std::array<char, 16384> chunk{};
    while (text.size() < limit) {
        std::size_t count = 0;
        if (auto ec = platform::read(file, chunk.data(), std::min(chunk.size(), limit - text.size()), count))
            return ec;
        if (count == 0) break;
        text.append(chunk.data(), count);
    }
    return {};
}

// The same of the file at path: above the folder given, and in git's own
// folder.
std::error_code readText(const std::string& path, std::string& text, std::size_t limit = std::string::npos) {
    platform::File file;
    if (auto ec = platform::openForReading(path, file)) return ec;
    return readOpen(file, text, limit);
}

// The same of the entry name in a folder of the walk, never through a link.
std::error_code readTextIn(const platform::Folder& folder, std::string_view name, std::string& text,
                           std::size_t limit = std::string::npos) {
    platform::File file;
    if (auto ec = platform::openForReadingIn(folder, name, file)) return ec;
    return readOpen(file, text, limit);
}

// rules with the text of the file at path added; a file that is not there
// adds nothing, one that cannot be read is a failure.
IgnoreRules adding(const IgnoreRules& rules, const std::string& path, std::vector<IgnoreFailure>& failures) {
    std::string text;
    if (auto ec = readText(path, text)) {
        if (ec != std::errc::no_such_file_or_directory) failures.push_back({path, ec});
        return rules;
    }
    return rules.adding(text);
}

// The same for the entry name of a folder of the walk.
IgnoreRules addingIn(const IgnoreRules& rules, const platform::Folder& folder, std::string_view name,
                     std::vector<IgnoreFailure>& failures) {
    std::string text;
    if (auto ec = readTextIn(folder, name, text)) {
        if (ec != std::errc::no_such_file_or_directory)
            failures.push_back({joinPath(folder.path(), name), ec});
        return rules;
    }
    return rules.adding(text);
}

bool isPlainFile(const std::string& path) {
    platform::FileState state;
    return !platform::stateOfEntry(path, state) && state.kind == platform::FileKind::regular;
}

// The git folder that the ".git" at path stands for: itself when it is a
// folder; the one its "gitdir: " line names when it is a file; and for a
// linked work tree, the folder its "commondir" names, which holds the
// info/exclude they share. Empty when there is none.
std::string gitFolder(const std::string& dotGit) {
    platform::FileState state;
    if (platform::stateOfEntry(dotGit, state)) return {};
    std::string folder = dotGit;
    if (state.kind == platform::FileKind::regular) {
        std::string text;
        if (readText(dotGit, text, 4096) || !text.starts_with("gitdir: ")) return {};
        std::string named = text.substr(8, text.find_first_of("\r\n") - 8);
        folder = platform::rootLength(named) > 0 ? named : joinPath(platform::parentFolder(dotGit), named);
    } else if (state.kind != platform::FileKind::directory) {
        return {};
    }
    std::string common;
    if (!readText(joinPath(folder, "commondir"), common, 4096)) {
        common = common.substr(0, common.find_first_of("\r\n"));
        if (!common.empty()) folder = platform::rootLength(common) > 0 ? common : joinPath(folder, common);
    }
    return folder;
}

}  // namespace

IgnoreRules rulesAbove(const std::string& folder, const IgnoreSettings& settings,
                       std::vector<IgnoreFailure>& failures) {
    if (!settings.readIgnoreFiles) return {};
    std::string full;
    if (platform::fullPath(folder, full)) return {};
    // From the folder up: the names on the way, until a folder holds .git.
    std::vector<std::string> names;
    std::string top = full;
    std::string git;
    for (;;) {
        git = gitFolder(joinPath(top, ".git"));
        if (!git.empty()) break;
        if (platform::rootLength(top) >= top.size()) return {};
        names.emplace_back(platform::splitPath(top).last);
        std::string parent = platform::parentFolder(top);
        if (parent.size() >= top.size()) return {};
        top = std::move(parent);
    }
    IgnoreRules rules = adding({}, joinPath(joinPath(git, "info"), "exclude"), failures);
    std::string at = top;
    // From the top down: names holds the folders below the top, innermost first.
    for (std::size_t i = names.size(); i-- > 0;) {
        for (const auto ignoreFile : {gitIgnoreName, fsnapIgnoreName}) {
            const std::string path = joinPath(at, ignoreFile);
            if (isPlainFile(path)) rules = adding(rules, path, failures);
        }
        rules = rules.below(names[i]);
        at = joinPath(at, names[i]);
    }
    return rules;
}

IgnoreRules rulesIn(const platform::Folder& folder, const std::vector<platform::FolderEntry>& entries,
                    bool top, const IgnoreRules& above, const IgnoreSettings& settings,
                    std::vector<IgnoreFailure>& failures) {
    IgnoreRules rules = above;
    if (settings.readIgnoreFiles) {
        for (const auto ignoreFile : {gitIgnoreName, fsnapIgnoreName}) {
            const bool present =
                std::any_of(entries.begin(), entries.end(), [&](const platform::FolderEntry& entry) {
                    return entry.name == ignoreFile && entry.state.kind == platform::FileKind::regular;
                });
            if (present) rules = addingIn(rules, folder, ignoreFile, failures);
        }
    }
    if (top)
        for (const auto& line : settings.excludes) rules = rules.adding(line);
    return rules;
}

bool isCacheFolder(const platform::Folder& folder, const std::vector<platform::FolderEntry>& entries,
                   const IgnoreSettings& settings) {
    if (!settings.readIgnoreFiles) return false;
    const bool present = std::any_of(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
        return entry.name == cacheTagName && entry.state.kind == platform::FileKind::regular;
    });
    std::string text;
    return present && !readTextIn(folder, cacheTagName, text, 64) && isCacheDirectoryTag(text);
}

bool ignored(const IgnoreRules& rules, const IgnoreSettings& settings, std::string_view name, bool isFolder) {
    if (settings.readIgnoreFiles && !isFolder && isEditorBackup(name)) return true;
    return rules.excludes(name, isFolder);
}

bool decidesWhatIsLeftOut(std::string_view name) {
    return name == gitIgnoreName || name == fsnapIgnoreName || name == cacheTagName;
}

}  // namespace fsnap
