// SPDX-License-Identifier: MIT
// Watch mode's file service: it keeps running and has each watched file
// snapshotted once a save of it has stayed quiet for the settle time. The
// bookkeeping (when a file is due, which notification concerns which file,
// what a new reading of the watch list changes) is plain values, unit-tested
// without a disk; watch() joins it to the system's change notifications and
// to what the driver does with a due file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "files/ignore_files.hpp"
#include "files/policy.hpp"
#include "files/take.hpp"

namespace fsnap {

// A watched file is known by its key, in the schedule and the table below:
// its path as it was given (on the command line or in the watch list), or
// as the walk of a folder joined it. The watch list, watched for its own
// saves, has a key of its own, "\n", which no name in it can be.

// When each changed file is due: the settle time after its last change.
// Times are milliseconds on a clock that never goes back; keys name files.
class SettleSchedule {
public:
    explicit SettleSchedule(std::int64_t settle) : settle_(settle) {}

    // key changed at now: it is due at now + settle, whenever it changed
    // before.
    void changed(const std::string& key, std::int64_t now);

    // key is due no more (it is no longer watched).
    void forget(const std::string& key);

    // How long after now the first key is due: 0 when one is due already,
    // nothing when none waits.
    [[nodiscard]] std::optional<std::int64_t> timeLeft(std::int64_t now) const;

    // Takes the keys due at now out of the schedule, the earliest first.
    std::vector<std::string> takeDue(std::int64_t now);

private:
    std::int64_t settle_;
    std::map<std::string, std::int64_t> due_;               // key -> when it is due
    std::set<std::pair<std::int64_t, std::string>> order_;  // the same, by time
};

// Which watched file lives where: each file by the folder that holds it
// (as the folder is watched) and its entry's name there (in the form that
// platform::entryKey gives), several files to a folder.
class WatchTable {
public:
    // Adds the file key; true when its folder held no file before, so that
    // the folder is to be watched now.
    bool add(const std::string& key, const std::string& folder, const std::string& entry);

    // Removes the file key; true when its folder holds no file any more, so
    // that the folder is to be watched no longer.
    bool remove(const std::string& key);

    [[nodiscard]] bool contains(const std::string& key) const { return files_.contains(key); }

    // The files that a change of entry in folder concerns: the files whose
    // own entry it is. Any other entry concerns none, a watched file's
    // snapshot folder ("_" and its name) included, even when a file of that
    // name is watched: such a folder is fsnap's own doing.
    [[nodiscard]] std::vector<std::string> filesAt(const std::string& folder, const std::string& entry) const;

    // The files in folder.
    [[nodiscard]] std::vector<std::string> filesIn(const std::string& folder) const;

    // Every file, in the order they were added.
    [[nodiscard]] std::vector<std::string> files() const;

private:
    struct Place {
        std::string folder;
        std::string entry;
        std::uint64_t order;
    };
    std::map<std::string, Place> files_;                                      // key -> where it is
    std::map<std::string, std::multimap<std::string, std::string>> folders_;  // folder -> entry -> key
    std::uint64_t added_ = 0;
};

// What a new reading of the watch list changes: the names it holds that the
// previous reading did not, in the list's order, and the names it no longer
// holds, each once.
struct ListChange {
    std::vector<std::string> added;
    std::vector<std::string> removed;
};
ListChange compareLists(const std::vector<std::string>& before, const std::vector<std::string>& after);

// Why a name is not being watched, or the watch ended.
struct WatchFailure {
    enum class Kind {
        refused,               // name names no file (error: why)
        cannotWatch,           // name's folder cannot be watched, or went away (folder, error)
        cannotReadList,        // the watch list cannot be read; what was watched stays (error)
        cannotWait,            // the system's notifications failed: the watch ends (error)
        cannotReadFolder,      // a folder under name cannot be read (folder, error)
        cannotReadIgnoreFile,  // an ignore file under name cannot be read (folder: its path, error)
        watchLimit,  // count folders under name are not watched: the system's limit is reached (setting)
    };
    Kind kind;
    std::string name;    // the file as it was given, or the watch list
    std::string folder;  // the folder that cannot be watched
    std::error_code error;
    std::size_t count = 0;  // watchLimit: how many folders are not watched
    std::string setting;    // watchLimit: the system setting that raises the limit
};

// What the driver does for the watch: what a due file and a failure come to.
struct WatchCallbacks {
    // Tells the user what became of a version of name: a snapshot made
    // (and the history thinned, with keep) or failed; a version that its
    // newest snapshot already holds is skipped.
    std::function<void(const std::string& name, const TakeOutcome& outcome)> snapshotted;
    // Tells the user about a failure; the watch goes on unless it ends.
    std::function<void(const WatchFailure& failure)> failed;
};

struct WatchRequest {
    // The files to watch, as given; or, with fromWatchList, the names that
    // the watch list at watchList holds, read again whenever it is saved.
    std::vector<std::string> names;
    bool fromWatchList = false;
    std::string watchList;
    // A name that stands for the files under a folder (standsForFolder)
    // with --recursive; a watch-list line ending in a separator always.
    bool recursive = false;
    // What the walks of those folders leave out; a change of an ignore file
    // in a watched tree applies at once.
    IgnoreSettings ignore;
    std::chrono::milliseconds settle{2000};
    // What each file's history is thinned to after each snapshot.
    std::optional<Policy> keep;
};

// Watches the files' folders and runs until the process is interrupted. A
// name that stands for a folder's files watches every folder of that tree:
// a file that appears in it is watched from then on (a new folder is
// watched first and then looked through, so that nothing made in it is
// missed), a folder removed or renamed away is dropped, and one renamed
// into the tree is taken in.
// First every watched file is snapshotted if it changed; then each file is
// snapshotted once it was saved and has stayed quiet for the settle time:
// its bytes are captured then, and the capture is named once its second
// has come (the second it settled, or the next one free of this file's
// snapshots), so that saves that come faster than one a second are each
// kept, under the seconds that follow, and waiting for a name never holds
// back the capture of the next version. A
// name whose folder cannot be watched is reported once and left out; when
// the system dropped notifications, every file is looked at once. Returns
// (false) only when no folder can be watched (any more) or the system's
// notifications fail.
bool watch(const WatchRequest& request, const WatchCallbacks& callbacks);

}  // namespace fsnap
