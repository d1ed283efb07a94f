// SPDX-License-Identifier: MIT
// Walking a folder for the files under it.
#include "files/tree.hpp"

#include <algorithm>
#include <set>

#include "files/naming.hpp"
#include "platform/notifications.hpp"
#include "platform/platform.hpp"

namespace fsnap {
namespace {

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Whether the folder at path holds a snapshot of the file named name: a
// plain file named a valid stamp, "_" and that name.
bool holdsSnapshotOf(const std::string& path, std::string_view name) {
    std::vector<platform::FolderEntry> entries;
    const auto isSnapshot = [&](std::string_view fileName) {
        return parseSnapshotFileName(fileName, name).has_value();
    };
    if (platform::listFolder(path, isSnapshot, entries)) return false;
    return std::any_of(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
        return entry.state.kind == platform::FileKind::regular;
    });
}

class Walk {
public:
    Walk(const IgnoreSettings& settings, const std::function<void(const std::string&)>& entering)
        : settings_(settings), entering_(entering) {}

    // Depth first, without recursion: each folder's sub-folders go on a
    // stack of folders still to visit, with the rules in force above them.
    Tree run(const std::string& top, const std::optional<IgnoreRules>& inherited) {
        std::vector<Pending> pending{
            {top, inherited ? *inherited : rulesAbove(top, settings_, ignoreFailures_)}};
        bool atTop = !inherited;
        while (!pending.empty()) {
            const Pending folder = std::move(pending.back());
            pending.pop_back();
            const std::vector<Pending> below = visit(folder, atTop);
            atTop = false;
            pending.insert(pending.end(), below.rbegin(), below.rend());
        }
        for (auto& failure : ignoreFailures_)
            tree_.failures.push_back({std::move(failure.path), failure.error, true});
        std::sort(tree_.entries.begin(), tree_.entries.end(),
                  [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
        return std::move(tree_);
    }

private:
    struct Pending {
        std::string folder;
        IgnoreRules rules;  // in force above it
    };

    // Takes in what a folder holds; returns the sub-folders to visit.
    std::vector<Pending> visit(const Pending& pending, bool atTop) {
        const std::string& folder = pending.folder;
        if (entering_) entering_(folder);
        std::vector<platform::FolderEntry> entries;
        if (auto ec = platform::listFolder(
                folder, [](std::string_view) { return true; }, entries)) {
            tree_.failures.push_back({folder, ec});
            return {};
        }
        if (!atTop && isCacheFolder(folder, entries, settings_)) return {};
        const IgnoreRules rules = rulesIn(folder, entries, atTop, pending.rules, settings_, ignoreFailures_);
        tree_.folders.push_back(folder);
        tree_.rules.push_back(rules);
        // The names here, as the file system compares them, to tell a
        // snapshot folder by the file beside it.
        std::set<std::string> names;
        for (const auto& entry : entries) names.insert(platform::entryKey(entry.name));
        std::vector<Pending> below;
        for (const auto& entry : entries) {
            if (hidden(entry.name)) continue;
            const std::string path = joinPath(folder, entry.name);
            switch (entry.state.kind) {
                case platform::FileKind::regular:
                    if (!ignored(rules, settings_, entry.name, false))
                        tree_.entries.push_back({path, folder, false});
                    break;
                case platform::FileKind::directory: {
                    const auto file = fileOfSnapshotFolder(entry.name);
                    if (file && names.contains(platform::entryKey(*file))) break;
                    if (file && holdsSnapshotOf(path, *file)) {
                        // The snapshots of a file that is gone: a hidden
                        // or ignored file's history stays passed by, as
                        // the file is.
                        if (!hidden(*file) && !ignored(rules, settings_, *file, false))
                            tree_.entries.push_back({joinPath(folder, *file), folder, true});
                        break;
                    }
                    if (!ignored(rules, settings_, entry.name, true))
                        below.push_back({path, rules.below(entry.name)});
                    break;
                }
                default:
                    // Links (not followed), FIFOs, devices, sockets.
                    break;
            }
        }
        return below;
    }

    const IgnoreSettings& settings_;
    const std::function<void(const std::string&)>& entering_;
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
    if (hidden(name)) return Walked::passedBy;
    const std::string path = joinPath(folder, name);
    platform::FileState state;
    if (platform::stateOfEntry(path, state)) return Walked::passedBy;
    if (state.kind == platform::FileKind::regular) return Walked::file;
    if (state.kind != platform::FileKind::directory) return Walked::passedBy;
    const auto file = fileOfSnapshotFolder(name);
    if (!file) return Walked::folder;
    platform::FileState beside;
    if (!platform::stateOfEntry(joinPath(folder, *file), beside) || holdsSnapshotOf(path, *file))
        return Walked::passedBy;
    return Walked::folder;
}

std::string joinPath(std::string_view path, std::string_view name) {
    std::string joined(path);
    if (!joined.empty() && !platform::isSeparator(joined.back())) joined += platform::separator();
    joined += name;
    return joined;
}

Tree walkTree(const std::string& folder, const IgnoreSettings& settings,
              const std::function<void(const std::string&)>& entering,
              const std::optional<IgnoreRules>& inherited) {
    return Walk(settings, entering).run(folder, inherited);
}

}  // namespace fsnap
