// SPDX-License-Identifier: MIT
// Walking a folder for the files under it, through folder handles: the top
// folder is opened once, each folder below from its parent's handle without
// following a link, and each entry is looked at in the folder it is in.
#include "files/tree.hpp"

#include <algorithm>
#include <set>

#include "files/naming.hpp"
#include "platform/file.hpp"
#include "platform/listing.hpp"
#include "platform/names.hpp"
#include "platform/notifications.hpp"

namespace fsnap {
namespace {

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Whether the folder name in parent (never a link) holds a snapshot of the
// file named file: a plain file named a valid stamp, "_" and that name.
bool holdsSnapshotOf(const platform::SharedFolder& parent, std::string_view name, std::string_view file) {
    platform::Folder folder;
    if (platform::openFolderIn(parent, name, folder)) return false;
    std::vector<platform::FolderEntry> entries;
    const auto isSnapshot = [&](std::string_view fileName) {
        return parseSnapshotFileName(fileName, file).has_value();
    };
    if (platform::listFolder(folder, isSnapshot, entries)) return false;
    return std::any_of(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
        return entry.state.kind == platform::FileKind::regular;
    });
}

// What an entry of a folder is to the walk.
enum class Seen {
    file,      // a file under the tree
    folder,    // a folder to walk
    history,   // the snapshot folder of a file that is gone
    passedBy,  // hidden, a snapshot folder, a link, or no file at all
};

// The one place where the walk decides what an entry of folder is, given
// the names beside it (as the file system compares them, platform::entryKey).
// Passed by: hidden names, snapshot folders (a folder "_NAME" beside which
// NAME exists, or that holds a snapshot of NAME: then a history, unless
// NAME is hidden), links and anything else but a plain file or a folder.
Seen seenAs(const platform::SharedFolder& folder, const platform::FolderEntry& entry,
            const std::set<std::string>& names) {
    if (hidden(entry.name)) return Seen::passedBy;
    switch (entry.state.kind) {
        case platform::FileKind::regular:
            return Seen::file;
        case platform::FileKind::directory: {
            const auto file = fileOfSnapshotFolder(entry.name);
            if (!file) return Seen::folder;
            if (names.contains(platform::entryKey(*file))) return Seen::passedBy;
            if (holdsSnapshotOf(folder, entry.name, *file))
                return hidden(*file) ? Seen::passedBy : Seen::history;
            return Seen::folder;
        }
        default:
            // Links (not followed), FIFOs, devices, sockets.
            return Seen::passedBy;
    }
}

class Walk {
public:
    Walk(const IgnoreSettings& settings, const std::function<void(const platform::Folder&)>& entering)
        : settings_(settings), entering_(entering) {}

    // Depth first, without recursion: each folder's sub-folders go on a
    // stack of folders still to visit, open, with the rules in force above
    // them.
    Tree run(const std::string& top, const std::optional<IgnoreRules>& inherited) {
        auto folder = std::make_shared<platform::Folder>();
        if (auto ec = platform::openFolder(top, *folder)) {
            tree_.failures.push_back({top, ec});
            return std::move(tree_);
        }
        std::vector<Pending> pending{
            {std::move(folder), inherited ? *inherited : rulesAbove(top, settings_, ignoreFailures_)}};
        bool atTop = !inherited;
        while (!pending.empty()) {
            const Pending next = std::move(pending.back());
            pending.pop_back();
            std::vector<Pending> below = visit(next, atTop);
            atTop = false;
            pending.insert(pending.end(), std::make_move_iterator(below.rbegin()),
                           std::make_move_iterator(below.rend()));
        }
        for (auto& failure : ignoreFailures_)
            tree_.failures.push_back({std::move(failure.path), failure.error, true});
        std::sort(tree_.entries.begin(), tree_.entries.end(),
                  [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
        return std::move(tree_);
    }

private:
    struct Pending {
        platform::SharedFolder folder;
        IgnoreRules rules;  // in force above it
    };

    // Takes in what a folder holds; returns the sub-folders to visit, open.
    std::vector<Pending> visit(const Pending& pending, bool atTop) {
        const platform::SharedFolder& folder = pending.folder;
        if (entering_) entering_(*folder);
        const std::string& path = folder->path();
        std::vector<platform::FolderEntry> entries;
        if (auto ec = platform::listFolder(
                *folder, [](std::string_view) { return true; }, entries)) {
            tree_.failures.push_back({path, ec});
            return {};
        }
        if (!atTop && isCacheFolder(*folder, entries, settings_)) return {};
        const IgnoreRules rules = rulesIn(*folder, entries, atTop, pending.rules, settings_, ignoreFailures_);
        tree_.folders.push_back(path);
        tree_.rules.push_back(rules);
        // The names here, as the file system compares them, to tell a
        // snapshot folder by the file beside it.
        std::set<std::string> names;
        for (const auto& entry : entries) names.insert(platform::entryKey(entry.name));
        std::vector<Pending> below;
        for (const auto& entry : entries) {
            switch (seenAs(folder, entry, names)) {
                case Seen::file:
                    if (!ignored(rules, settings_, entry.name, false))
                        tree_.entries.push_back({joinPath(path, entry.name), path, false, folder});
                    break;
                case Seen::history: {
                    // An ignored file's history stays passed by, as the
                    // file is.
                    const auto file = fileOfSnapshotFolder(entry.name);
                    if (!ignored(rules, settings_, *file, false))
                        tree_.entries.push_back({joinPath(path, *file), path, true, folder});
                    break;
                }
                case Seen::folder: {
                    if (ignored(rules, settings_, entry.name, true)) break;
                    auto sub = std::make_shared<platform::Folder>();
                    const auto ec = platform::openFolderIn(folder, entry.name, *sub);
                    // A folder swapped for a link since it was listed is
                    // passed by, as any link is.
                    if (platform::isLinkError(ec)) break;
                    if (ec) {
                        tree_.failures.push_back({joinPath(path, entry.name), ec});
                        break;
                    }
                    below.push_back({std::move(sub), rules.below(entry.name)});
                    break;
                }
                case Seen::passedBy:
                    break;
            }
        }
        return below;
    }

    const IgnoreSettings& settings_;
    const std::function<void(const platform::Folder&)>& entering_;
    Tree tree_;
    std::vector<IgnoreFailure> ignoreFailures_;
};

}  // namespace

bool standsForFolder(std::string_view name, bool recursive, bool fromWatchList) {
    if (!recursive && !fromWatchList) return false;
    if (!name.empty() && platform::isSeparator(name.back())) return true;
    return recursive && platform::isDirectory(std::string(name));
}

Walked walkedAs(const std::string& folder, std::string_view name) {
    auto open = std::make_shared<platform::Folder>();
    // An empty folder part is the current folder.
    if (hidden(name) || platform::openFolder(folder.empty() ? "." : folder, *open)) return Walked::passedBy;
    platform::FolderEntry entry{std::string(name), {}};
    if (platform::stateIn(*open, name, entry.state)) return Walked::passedBy;
    std::set<std::string> names;
    if (const auto file = fileOfSnapshotFolder(name)) {
        platform::FileState beside;
        if (!platform::stateIn(*open, *file, beside)) names.insert(platform::entryKey(*file));
    }
    switch (seenAs(open, entry, names)) {
        case Seen::file:
            return Walked::file;
        case Seen::folder:
            return Walked::folder;
        case Seen::history:
        case Seen::passedBy:
            break;
    }
    return Walked::passedBy;
}

std::string joinPath(std::string_view path, std::string_view name) {
    std::string joined(path);
    if (!joined.empty() && !platform::isSeparator(joined.back())) joined += platform::separator();
    joined += name;
    return joined;
}

Tree walkTree(const std::string& folder, const IgnoreSettings& settings,
              const std::function<void(const platform::Folder&)>& entering,
              const std::optional<IgnoreRules>& inherited) {
    return Walk(settings, entering).run(folder, inherited);
}

}  // namespace fsnap
