// SPDX-License-Identifier: MIT
// --watch: the settle schedule, the table of watched files, the watch list
// followed, and the loop that joins them to the change notifications.
#include "files/watch.hpp"

#include <algorithm>
#include <deque>
#include <memory>

#include "files/naming.hpp"
#include "files/snapshot.hpp"
#include "files/target.hpp"
#include "files/tree.hpp"
#include "files/watchlist.hpp"
#include "platform/clock.hpp"
#include "platform/file.hpp"
#include "platform/links.hpp"
#include "platform/names.hpp"
#include "platform/notifications.hpp"

namespace fsnap {
namespace {

// The names in their order, each once.
std::vector<std::string> distinctNames(const std::vector<std::string>& names) {
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (const auto& name : names)
        if (seen.insert(name).second) distinct.push_back(name);
    return distinct;
}

}  // namespace

void SettleSchedule::changed(const std::string& key, std::int64_t now) {
    forget(key);
    const std::int64_t when = now + settle_;
    due_.emplace(key, when);
    order_.emplace(when, key);
}

void SettleSchedule::forget(const std::string& key) {
    const auto found = due_.find(key);
    if (found == due_.end()) return;
    order_.erase({found->second, key});
    due_.erase(found);
}

std::optional<std::int64_t> SettleSchedule::timeLeft(std::int64_t now) const {
    if (order_.empty()) return std::nullopt;
    return std::max<std::int64_t>(order_.begin()->first - now, 0);
}

std::vector<std::string> SettleSchedule::takeDue(std::int64_t now) {
    std::vector<std::string> due;
    while (!order_.empty() && order_.begin()->first <= now) {
        due.push_back(order_.begin()->second);
        due_.erase(order_.begin()->second);
        order_.erase(order_.begin());
    }
    return due;
}

bool WatchTable::add(const std::string& key, const std::string& folder, const std::string& entry) {
    if (contains(key)) return false;
    files_.emplace(key, Place{folder, entry, added_++});
    auto& entries = folders_[folder];
    entries.emplace(entry, key);
    return entries.size() == 1;
}

bool WatchTable::remove(const std::string& key) {
    const auto found = files_.find(key);
    if (found == files_.end()) return false;
    const auto folder = folders_.find(found->second.folder);
    auto& entries = folder->second;
    const auto [first, last] = entries.equal_range(found->second.entry);
    for (auto at = first; at != last; ++at) {
        if (at->second == key) {
            entries.erase(at);
            break;
        }
    }
    files_.erase(found);
    if (!entries.empty()) return false;
    folders_.erase(folder);
    return true;
}

std::vector<std::string> WatchTable::filesAt(const std::string& folder, const std::string& entry) const {
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return {};
    const auto& entries = found->second;
    const auto snapshotsOf = fileOfSnapshotFolder(entry);
    if (snapshotsOf && entries.contains(std::string(*snapshotsOf))) return {};
    std::vector<std::string> keys;
    const auto [first, last] = entries.equal_range(entry);
    for (auto at = first; at != last; ++at) keys.push_back(at->second);
    return keys;
}

std::vector<std::string> WatchTable::filesIn(const std::string& folder) const {
    std::vector<std::string> keys;
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return keys;
    for (const auto& entry : found->second) keys.push_back(entry.second);
    return keys;
}

std::vector<std::string> WatchTable::files() const {
    std::vector<std::pair<std::uint64_t, std::string>> ordered;
    ordered.reserve(files_.size());
    for (const auto& [key, place] : files_) ordered.emplace_back(place.order, key);
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> keys;
    keys.reserve(ordered.size());
    for (auto& entry : ordered) keys.push_back(std::move(entry.second));
    return keys;
}

ListChange compareLists(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    const std::set<std::string> old(before.begin(), before.end());
    const std::set<std::string> current(after.begin(), after.end());
    ListChange change;
    for (const auto& name : distinctNames(after))
        if (!old.contains(name)) change.added.push_back(name);
    for (const auto& name : distinctNames(before))
        if (!current.contains(name)) change.removed.push_back(name);
    return change;
}

namespace {

using Kind = WatchFailure::Kind;

// The watch list's own key in the table and the schedule. No listed name
// can be it: the list's lines never hold a line end.
const std::string listKey = "\n";

std::int64_t millisecondsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How long until the clock's next second begins, and a millisecond more,
// so that the clock has surely moved on.
std::int64_t millisecondsToNextSecond() {
    constexpr std::int64_t second = 1'000'000'000;
    const std::int64_t into = ((platform::nowNanoseconds() % second) + second) % second;
    return (second - into) / 1'000'000 + 1;
}

// A version of a file captured into a pending file, waiting for its name.
// It owns what its steps refer to.
struct Capture {
    SnapshotTarget target;
    SnapshotOptions options;
    std::unique_ptr<Snapshot> steps;
};

class Watch {
public:
    Watch(const WatchRequest& request, const WatchCallbacks& callbacks)
        : request_(request), callbacks_(callbacks), schedule_(request.settle.count()) {}

    bool run() {
        if (auto ec = watcher_.open()) {
            callbacks_.failed({Kind::cannotWait, {}, {}, ec, 0, {}});
            return false;
        }
        // The watches are in place before the first look at the files, so
        // that no save after that look goes unseen.
        if (request_.fromWatchList) {
            watchName(listKey, request_.watchList);
            readList(true);
        } else {
            for (const auto& name : distinctNames(request_.names)) watchEntry(name);
        }
        if (watcher_.size() == 0) return false;
        for (const auto& key : table_.files())
            if (key != listKey) snapshot(key);
        return loop();
    }

private:
    bool loop() {
        for (;;) {
            auto left = schedule_.timeLeft(millisecondsNow());
            // A capture waiting for its name is looked at when the next
            // second begins.
            if (!waiting_.empty())
                left = std::min(left.value_or(millisecondsToNextSecond()), millisecondsToNextSecond());
            const auto timeout = left ? std::chrono::milliseconds(*left) : platform::waitForever;
            platform::Changes changes;
            if (auto ec = watcher_.wait(timeout, changes)) {
                callbacks_.failed({Kind::cannotWait, {}, {}, ec, 0, {}});
                return false;
            }
            const std::int64_t now = millisecondsNow();
            // Saves were lost: whatever may have changed is looked at.
            if (changes.overflow) {
                for (const auto& key : table_.files()) schedule_.changed(key, now);
                lookThroughTrees(now);
            }
            // Folders that went away first, so that a folder made anew
            // under the same name in the same batch is taken in afresh.
            for (const auto& folder : changes.folders) {
                if (!folder.gone) continue;
                if (treeFolders_.contains(folder.folder))
                    dropFolder(folder.folder);
                else
                    watchAgain(folder.folder, now);
            }
            for (const auto& folder : changes.folders) {
                for (const auto& name : folder.names) {
                    const auto keys = table_.filesAt(folder.folder, platform::entryKey(name));
                    for (const auto& key : keys) schedule_.changed(key, now);
                    if (keys.empty()) enterTree(folder.folder, name, now);
                }
            }
            nameWaiting();
            for (const auto& key : schedule_.takeDue(millisecondsNow())) {
                if (key == listKey)
                    readList(false);
                else if (table_.contains(key))
                    snapshot(key);
            }
            if (watcher_.size() == 0) return false;
        }
    }

    // Starts watching the file key, which name (as given) names; reports
    // why not unless quiet.
    bool watchName(const std::string& key, const std::string& name, bool quiet = false) {
        SnapshotTarget target;
        if (auto ec = snapshotTargetOf(name, target)) {
            if (!quiet) callbacks_.failed({Kind::refused, name, {}, ec, 0, {}});
            return false;
        }
        if (auto ec = watcher_.add(target.parent)) {
            unwatched_.insert(key);
            if (!quiet) callbacks_.failed({Kind::cannotWatch, name, target.parent, ec, 0, {}});
            return false;
        }
        unwatched_.erase(key);
        table_.add(key, target.parent, platform::entryKey(target.name));
        targets_[key] = std::move(target);
        return true;
    }

    void unwatch(const std::string& key) {
        unwatched_.erase(key);
        schedule_.forget(key);
        const auto target = targets_.find(key);
        if (target == targets_.end()) return;
        const bool inTree = treeOwner_.erase(key) > 0;
        if (table_.remove(key) && !inTree) watcher_.remove(target->second.parent);
        targets_.erase(target);
    }

    // The folder went away while watched: whatever is at its path now is
    // watched instead and its files looked at; when nothing can be, its
    // files are reported and left out.
    void watchAgain(const std::string& folder, std::int64_t now) {
        const std::vector<std::string> keys = table_.filesIn(folder);
        const auto ec = watcher_.add(folder);
        for (const auto& key : keys) {
            if (!ec) {
                schedule_.changed(key, now);
                continue;
            }
            const std::string name = key == listKey ? request_.watchList : key;
            unwatch(key);
            unwatched_.insert(key);
            callbacks_.failed({Kind::cannotWatch, name, folder, ec, 0, {}});
        }
    }

    // Reads the watch list and watches what it names now: added names are
    // watched (and, after the start, snapshotted if changed), removed names
    // are not any more. A listed name whose folder could not be watched is
    // tried again, without a second report. A list that cannot be read is
    // reported; after the start, what was watched then stays watched.
    void readList(bool start) {
        std::error_code ec;
        const std::vector<std::string> lines = readLines(request_.watchList, ec);
        if (ec) {
            callbacks_.failed({Kind::cannotReadList, request_.watchList, {}, ec, 0, {}});
            if (!start) return;
        }
        const ListChange change = compareLists(listed_, lines);
        listed_ = distinctNames(lines);
        for (const auto& name : change.removed) {
            unwatch(name);
            unwatchTree(name);
        }
        const std::set<std::string> added(change.added.begin(), change.added.end());
        for (const auto& name : listed_) {
            const bool isNew = added.contains(name);
            if (!isNew && !unwatched_.contains(name)) continue;
            if (standsForFolder(name, request_.recursive, true)) {
                if (!isNew) continue;
                const auto before = table_.files();
                watchTree(name, name, false, 0);
                if (start) continue;
                const std::set<std::string> old(before.begin(), before.end());
                for (const auto& key : table_.files())
                    if (!old.contains(key)) snapshot(key);
                continue;
            }
            if (watchName(name, name, !isNew) && !start) snapshot(name);
        }
    }

    void snapshot(const std::string& key) {
        // A file under a tree that is gone again is no longer watched; it
        // is taken in anew should it come back.
        if (treeOwner_.contains(key)) {
            platform::FileState state;
            if (platform::stateOfEntry(key, state) == std::errc::no_such_file_or_directory) {
                unwatch(key);
                return;
            }
        }
        auto capture = std::make_unique<Capture>();
        capture->target = targets_.at(key);
        capture->options = {.onlyIfChanged = true, .neverReplace = true};
        capture->steps = std::make_unique<Snapshot>(capture->target, capture->options);
        auto& queue = waiting_[key];
        // Compared with the version before it while that waits for its
        // name, else with the newest snapshot.
        auto settled = capture->steps->compare(queue.empty() ? nullptr : queue.back()->steps.get());
        if (!settled) settled = capture->steps->capture();
        if (settled) {
            if (settled->kind != SnapshotOutcome::Kind::skipped)
                callbacks_.snapshotted(key, kept(capture->target, *settled));
        } else {
            if (!queue.empty()) capture->steps->nameNoEarlierThan(queue.back()->steps->second() + 1);
            if (const auto named = named_.find(key); named != named_.end())
                capture->steps->nameNoEarlierThan(named->second + 1);
            queue.push_back(std::move(capture));
        }
        nameWaiting();
    }

    // The outcome of a snapshot of target, with its history thinned.
    TakeOutcome kept(const SnapshotTarget& target, const SnapshotOutcome& snapshot) const {
        TakeOutcome outcome;
        outcome.target = target;
        outcome.snapshot = snapshot;
        keepAfterSnapshot(outcome, request_.keep);
        return outcome;
    }

    // Names each waiting capture whose second has come, each file's in
    // the order they were captured.
    void nameWaiting() {
        for (auto at = waiting_.begin(); at != waiting_.end();) {
            auto& queue = at->second;
            while (!queue.empty()) {
                Capture& first = *queue.front();
                const auto outcome = first.steps->nameIfDue();
                if (!outcome) break;
                if (outcome->kind != SnapshotOutcome::Kind::failed) {
                    named_[at->first] = first.steps->second();
                    if (queue.size() > 1) queue[1]->steps->nameNoEarlierThan(first.steps->second() + 1);
                }
                callbacks_.snapshotted(at->first, kept(first.target, *outcome));
                queue.pop_front();
            }
            at = queue.empty() ? waiting_.erase(at) : std::next(at);
        }
    }

    // Starts watching name, given on the command line: the files under a
    // folder when it stands for them, else the file it names.
    void watchEntry(const std::string& name) {
        if (standsForFolder(name, request_.recursive, false))
            watchTree(name, name, false, 0);
        else
            watchName(name, name);
    }

    // Watches the folder top under the tree of name and everything below
    // it: each folder is watched before it is looked through, so that a file
    // made in it meanwhile is seen one way or the other. With schedule, each
    // file found is due after the settle time (a folder that came into the
    // tree); without, the caller snapshots the files. Folders that cannot be
    // read, or watched for the system's limit, are reported once.
    // inherited: the rules in force in top, a folder that came into the
    // tree (see walkTree). Returns what the walk found.
    Tree watchTree(const std::string& name, const std::string& top, bool schedule, std::int64_t now,
                   const std::optional<IgnoreRules>& inherited = std::nullopt) {
        std::size_t overLimit = 0;
        std::vector<std::pair<std::string, std::error_code>> unwatchable;
        std::vector<std::string> entered;
        Tree tree = walkTree(
            top, request_.ignore,
            [&](const platform::Folder& open) {
                const std::string& folder = open.path();
                entered.push_back(folder);
                if (auto ec = watcher_.add(folder, platform::FolderWatcher::Scope::tree)) {
                    if (platform::isWatchLimit(ec))
                        ++overLimit;
                    else
                        unwatchable.emplace_back(folder, ec);
                } else if (!platform::isFolderAt(open, folder)) {
                    // The watch went on a path, which can lead elsewhere by
                    // now (the folder swapped for another, or for a link):
                    // only the folder that was walked is watched.
                    watcher_.remove(folder);
                    return;
                }
                treeFolders_[folder] = name;
            },
            inherited);
        // A folder the walk entered but left out (a cache folder) is not
        // watched.
        const std::set<std::string> walked(tree.folders.begin(), tree.folders.end());
        for (const auto& folder : entered)
            if (!walked.contains(folder)) forgetFolder(folder);
        for (std::size_t i = 0; i < tree.folders.size(); ++i) folderRules_[tree.folders[i]] = tree.rules[i];
        for (const auto& failure : tree.failures) {
            if (failure.ignoreFile) {
                callbacks_.failed({Kind::cannotReadIgnoreFile, name, failure.folder, failure.error, 0, {}});
                continue;
            }
            watcher_.remove(failure.folder);
            callbacks_.failed({Kind::cannotReadFolder, name, failure.folder, failure.error, 0, {}});
        }
        for (const auto& [folder, ec] : unwatchable)
            if (treeFolders_.contains(folder))
                callbacks_.failed({Kind::cannotWatch, name, folder, ec, 0, {}});
        if (overLimit > 0)
            callbacks_.failed(
                {Kind::watchLimit, name, {}, {}, overLimit, std::string(platform::watchLimitSetting())});
        for (const auto& entry : tree.entries) {
            if (entry.deleted || !watchTreeFile(name, entry.path, entry.folder, entry.at)) continue;
            if (schedule) schedule_.changed(entry.path, now);
        }
        return tree;
    }

    // A folder is watched no more, nor are the files in it.
    void forgetFolder(const std::string& folder) {
        watcher_.remove(folder);
        for (const auto& key : table_.filesIn(folder)) unwatch(key);
        treeFolders_.erase(folder);
        folderRules_.erase(folder);
    }

    // An ignore file of name's tree changed: the tree is walked again, what
    // it now takes is watched (a file new to it is due as a new file is),
    // and what it now leaves out is watched no more.
    void walkAgain(const std::string& name, std::int64_t now) {
        const Tree tree = watchTree(name, name, true, now);
        const std::set<std::string> folders(tree.folders.begin(), tree.folders.end());
        std::set<std::string> files;
        for (const auto& entry : tree.entries) files.insert(entry.path);
        std::vector<std::string> gone;
        for (const auto& [folder, owner] : treeFolders_)
            if (owner == name && !folders.contains(folder)) gone.push_back(folder);
        for (const auto& folder : gone) forgetFolder(folder);
        std::vector<std::string> left;
        for (const auto& [key, owner] : treeOwner_)
            if (owner == name && !files.contains(key)) left.push_back(key);
        for (const auto& key : left) unwatch(key);
    }

    // Watches the file at path, found in folder (a folder of name's tree).
    bool watchTreeFile(const std::string& name, const std::string& path, const std::string& folder,
                       const platform::SharedFolder& at) {
        if (table_.contains(path)) return false;
        SnapshotTarget target;
        if (snapshotTargetOf(path, target)) return false;
        target.at = at;
        table_.add(path, folder, platform::entryKey(target.name));
        targets_[path] = std::move(target);
        treeOwner_[path] = name;
        return true;
    }

    // An entry saved in folder that no watched file has: when folder is a
    // tree's, a new file there is watched and due, and a new folder is
    // taken in with everything in it.
    void enterTree(const std::string& folder, const std::string& entry, std::int64_t now) {
        const auto owner = treeFolders_.find(folder);
        if (owner == treeFolders_.end()) return;
        const std::string name = owner->second;
        if (request_.ignore.readIgnoreFiles && decidesWhatIsLeftOut(entry)) {
            walkAgain(name, now);
            return;
        }
        const auto rules = folderRules_.find(folder);
        if (rules == folderRules_.end()) return;
        const std::string path = joinPath(folder, entry);
        switch (walkedAs(folder, entry)) {
            case Walked::file:
                if (ignored(rules->second, request_.ignore, entry, false)) break;
                if (watchTreeFile(name, path, folder, {})) schedule_.changed(path, now);
                break;
            case Walked::folder:
                if (ignored(rules->second, request_.ignore, entry, true)) break;
                if (!treeFolders_.contains(path))
                    watchTree(name, path, true, now, rules->second.below(entry));
                break;
            case Walked::passedBy:
                break;
        }
    }

    // A folder of a tree went away (removed, or renamed: its new name, if
    // in a tree, is taken in by the event of its arrival): it and every
    // folder below it are no longer watched, nor the files in them.
    void dropFolder(const std::string& folder) {
        const std::string below = joinPath(folder, "");
        for (auto at = treeFolders_.begin(); at != treeFolders_.end();) {
            if (at->first == folder || at->first.starts_with(below)) {
                watcher_.remove(at->first);
                for (const auto& key : table_.filesIn(at->first)) unwatch(key);
                folderRules_.erase(at->first);
                at = treeFolders_.erase(at);
            } else {
                ++at;
            }
        }
    }

    // Stops watching the tree of name.
    void unwatchTree(const std::string& name) {
        std::vector<std::string> folders;
        for (const auto& [folder, owner] : treeFolders_)
            if (owner == name) folders.push_back(folder);
        for (const auto& folder : folders)
            if (treeFolders_.contains(folder)) dropFolder(folder);
    }

    // After lost notifications: every tree is looked through again for
    // folders and files that came meanwhile.
    void lookThroughTrees(std::int64_t now) {
        std::set<std::string> names;
        for (const auto& [folder, owner] : treeFolders_) names.insert(owner);
        for (const auto& name : names) watchTree(name, name, true, now);
    }

    const WatchRequest& request_;
    const WatchCallbacks& callbacks_;
    platform::FolderWatcher watcher_;
    WatchTable table_;
    SettleSchedule schedule_;
    std::map<std::string, SnapshotTarget> targets_;   // of every file in the table
    std::vector<std::string> listed_;                 // the last reading of the list, each name once
    std::set<std::string> unwatched_;                 // names whose folder could not be watched
    std::map<std::string, std::string> treeFolders_;  // each folder of a tree -> the name it is under
    std::map<std::string, std::string> treeOwner_;    // each file found under a tree -> that name
    // Each file's captures that wait for their names, oldest first, and
    // the second of the last name one of them took.
    std::map<std::string, std::deque<std::unique_ptr<Capture>>> waiting_;
    std::map<std::string, std::int64_t> named_;
    std::map<std::string, IgnoreRules> folderRules_;  // each folder of a tree -> the rules in force in it
};

}  // namespace

bool watch(const WatchRequest& request, const WatchCallbacks& callbacks) {
    Watch watch(request, callbacks);
    return watch.run();
}

}  // namespace fsnap
