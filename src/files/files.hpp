// SPDX-License-Identifier: MIT
// fsnap's file services: what the actions call, and where the snapshot's own
// rules live (naming.hpp: its folder and path; stamp.hpp and
// snapshot_time.hpp: its stamp and time; file_data.hpp: "same bytes"). This
// header holds the watch list, the durable copy, the snapshot and fsnap's
// error codes; each other service has a header of its own (take, history,
// list, prune, restore, diff, watch). Each operation opens and closes its own
// files and returns its first failure as a std::error_code (empty on
// success), or an outcome that says how it ended; none prints or throws.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folder.hpp"
#include "platform/platform.hpp"

namespace fsnap {

// The longest line the watch list may hold, in bytes before its LF (a CR
// that precedes the LF counts).
inline constexpr std::size_t maxLineLength = 65535;

// fsnap's own failures, which have no system error code.
enum class Error {
    lineTooLong = 1,          // a watch-list line longer than maxLineLength
    isFolder,                 // a folder where a file was named
    isFifo,                   // a FIFO (named pipe) where a file was named
    isDevice,                 // a device where a file was named
    isSocket,                 // a socket where a file was named
    notRegularFile,           // anything else that is not a plain file
    deviceName,               // a name that means a device wherever it stands (Windows)
    noFileName,               // a name that ends in a separator, ".", "..", or is empty
    nameTooLong,              // the snapshot's file name would exceed the file system's limit
    changedWhileCopying,      // the source kept changing while it was copied
    stampsTaken,              // older snapshots hold every snapshot name fsnap could use
    notSnapshot,              // a path given as a snapshot names none
    noSnapshots,              // a file without a snapshot to compare with
    changedSinceKept,         // a file written to after its bytes were kept, before they were replaced
    snapshotFolderIsLink,     // the snapshot folder _NAME is a link, which fsnap never follows
    snapshotFolderNotFolder,  // the snapshot folder _NAME is a file or anything else but a folder
};
const std::error_category& errorCategory();
std::error_code make_error_code(Error e);

// Reads a text file as lines. A line ends at LF; one CR directly before the
// LF, or at the very end of the file, is removed; the last line needs no LF.
// A UTF-8 byte-order mark at the very start is dropped; a UTF-16
// little-endian one there means the file is UTF-16, which is read as the
// same text in UTF-8 (U+FFFD for what is not UTF-16) before the line rules
// and the length limit apply. Each line is a name, given with the
// system's separator (platform::withSystemSeparators: on Windows a '/'
// becomes a backslash).
// When reading stops early (an error, or a line longer than maxLineLength),
// the lines before it are returned together with the error.
std::vector<std::string> readLines(const std::string& path, std::error_code& error);

// Creates or truncates the file at path and writes each line followed by LF.
std::error_code writeLines(const std::vector<std::string>& lines, const std::string& path);

// Puts the bytes of src at dst, atomically and durably: they go into a
// pending file in dst's folder, protected like dst from its first moment
// (like src when there is no dst), which is synced and then takes dst's
// place in one step, and the folder is synced last. dst therefore holds
// either its old bytes or all of src's, even after a crash. An existing dst
// must be a regular file that can be read; it keeps what protects it (see
// PendingFile::publishOver). When dst is a symbolic link the link stays,
// and the file it leads to is the one replaced. A missing dst is created,
// unless an entry (a link that leads nowhere) has its name by then. On
// failure nothing new is left and dst is as it was.
// When kept is given, dst is looked at again just before the rename: if its
// size, modification or change time differ from kept's (another program
// wrote to it since its bytes were kept), nothing is replaced and the
// answer is Error::changedSinceKept.
std::error_code copyFileContents(const std::string& src, const std::string& dst,
                                 const platform::FileState* kept = nullptr);

// The same from a source open already.
std::error_code copyFileContents(platform::File& source, const std::string& dst,
                                 const platform::FileState* kept = nullptr);

// The same onto the entry name of folder (a folder of a walked tree): a
// link there is never followed (platform::isLinkError), and every step is
// done in folder.
std::error_code copyFileContentsIn(platform::File& source, const platform::Folder& folder, std::string_view name,
                                   const platform::FileState* kept = nullptr);

// Where the snapshots of one file go.
struct SnapshotTarget {
    std::string source;  // the file, as the system is to open it
    std::string parent;  // the folder that holds the file ("." for the current one)
    std::string folder;  // its snapshot folder, beside it
    std::string name;    // the file's own name, which ends every snapshot's name
    // The folder that holds the file, when a walk has it open already: the
    // file and its snapshot folder are then reached through it, never by
    // their paths. Empty for a name the user gave, whose folder is opened
    // by its path (links followed, as the user named it).
    platform::SharedFolder at{};
};

// Why a snapshot was not made: which side failed, and the reason.
struct SnapshotFailure {
    enum class Side {
        source,   // opening or reading the file, or what the file is
        folder,   // making the snapshot folder
        history,  // reading the snapshot folder for the newest snapshot
        write,    // writing the snapshot into its folder
        other,    // the snapshot as a whole (changes, names)
    };
    Side side = Side::other;
    std::error_code error{};
    // Why the unfinished snapshot could not be removed again, if it could
    // not: it then stays in the folder under its hidden name.
    std::error_code leftover{};
};

// How one snapshot ended.
struct SnapshotOutcome {
    enum class Kind {
        made,      // a new snapshot
        replaced,  // a new snapshot in place of one taken in the same second
        skipped,   // none needed: the newest snapshot holds the file's bytes
        passedBy,  // none: a file inside a walked tree was a link when opened
        failed,    // none made; failure says why
    };
    Kind kind = Kind::failed;
    // The snapshot made or replaced; when skipped, the newest snapshot.
    std::string path;
    SnapshotFailure failure{};
    // The bytes copied into a snapshot made or replaced.
    std::uint64_t bytes = 0;
};

struct SnapshotOptions {
    // Take no snapshot when the newest one holds the same bytes as the file.
    bool onlyIfChanged = false;
    // Replace no snapshot, not even one of the same second: its name goes to
    // a later second's snapshot instead.
    bool neverReplace = false;
};

struct SnapshotFolder;

// One snapshot, in order: check the source, (with onlyIfChanged, compare it
// with the newest snapshot), make the folder, copy into a pending file,
// check the source did not change (copying again if it did), sync, name
// it, sync the folder. The stamp is the clock's (dateTimeNow). A snapshot
// name already taken by a file from this second or the one before is
// replaced (unless neverReplace; see sameMoment); one taken by an older
// snapshot is kept and a later second's stamp is used. On failure the disk
// is left as it was found, a folder made for this snapshot included.
// Two steps, for a caller that acts between them (list mode's progress line
// with --changed): compare checks the source and, with onlyIfChanged,
// compares it with the newest snapshot, giving the outcome when that
// settles it (skipped, passedBy or failed); copy takes the rest of the
// steps, and is called only when compare gave nothing. The snapshot folder
// is listed once, by compare; folder() is that listing, with the new
// snapshot in it, for thinning the history after it (keepAfterSnapshot).
// target and options must outlive it.
class Snapshot {
public:
    Snapshot(const SnapshotTarget& target, const SnapshotOptions& options);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    std::optional<SnapshotOutcome> compare(Snapshot* waiting = nullptr);
    SnapshotOutcome copy();
    [[nodiscard]] const SnapshotFolder& folder() const;

    // copy in two steps, for --watch, which names a version only once its
    // second has come and meanwhile captures the next: capture copies and
    // syncs the file, giving the outcome when that failed; nameIfDue names
    // it once the second of its name has come (giving the outcome), and
    // gives nothing while it waits. compare with waiting (a capture of the
    // same file that waits for its name) compares with that capture instead
    // of the newest snapshot. nameNoEarlierThan keeps the name from the
    // seconds before second, which the captures before it take; second is
    // the one its name is to have.
    std::optional<SnapshotOutcome> capture();
    std::optional<SnapshotOutcome> nameIfDue();
    void nameNoEarlierThan(std::int64_t second);
    [[nodiscard]] std::int64_t second() const;

private:
    struct Steps;
    std::unique_ptr<Steps> steps_;
};

// Both steps of a Snapshot, for a caller that needs nothing in between.
SnapshotOutcome takeSnapshot(const SnapshotTarget& target, const SnapshotOptions& options = {});

}  // namespace fsnap

template <>
struct std::is_error_code_enum<fsnap::Error> : std::true_type {};
