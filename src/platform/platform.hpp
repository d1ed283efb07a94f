// SPDX-License-Identifier: MIT
// The thin layer between fsnap and the operating system. Everything that
// differs between POSIX and Windows lives behind this header (and the
// clean-up on interrupt in interrupts.hpp, which it includes, and the change
// notifications in notifications.hpp). Each concern has a file per system
// (_posix, _linux, _windows, or _none where the system lacks it), which CMake
// picks: files_* (file system calls), listing_* (a folder's entries), links_*
// (where a link leads), pending_* (the pending file), interrupts_*,
// fast_copy_* (the system's own copy), shared_data_* (clones), calendar_*
// (local dates and times), process_* (arguments, output, error texts, the
// clock) and notifications_*; held_files_windows.cpp and
// protection_windows.cpp have no POSIX side. file.cpp (the handle) and
// hidden_names.cpp serve both systems; posix_support.hpp and
// windows_support.hpp hold what one system's files share. Rules that need no
// system call are pure functions in files of their own (path_parts.hpp,
// utf.hpp, windows_paths.hpp, windows_command_line.hpp). Paths are UTF-8
// everywhere. Errors are std::error_code: generic category from errno on
// POSIX, system category from GetLastError() on Windows, so message() is the
// system's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/interrupts.hpp"

namespace fsnap::platform {

// An open file. Move-only; the destructor closes it and drops the result,
// close() closes it early and reports the result for callers that care.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    [[nodiscard]] bool isOpen() const { return handle_ != invalid; }
    std::error_code close();

    // The descriptor (POSIX) or HANDLE (Windows), as an integer.
    [[nodiscard]] std::intptr_t native() const { return handle_; }
    void adopt(std::intptr_t handle);
    // Gives the handle up without closing it: the caller owns it now.
    std::intptr_t release();

private:
    // Closes a handle the way the system wants; one per platform.
    static std::error_code closeNative(std::intptr_t handle);

    static constexpr std::intptr_t invalid = -1;
    std::intptr_t handle_ = invalid;
};

// The form of a file name (UTF-8, no folder part) under which two names
// compare equal exactly when they name the same entry of a folder, as the
// file system compares them: the name itself on POSIX; on Windows, whose
// names ignore case, its upper case by the system's own table (ordinal, as
// NTFS compares names).
std::string entryKey(std::string_view name);

// Whether two file names name the same entry of a folder: the one rule
// above, so that a name matched here and a name looked up by its key never
// disagree.
inline bool sameFileName(std::string_view a, std::string_view b) {
    return a == b || entryKey(a) == entryKey(b);
}

// Opens an existing file for reading. No lock is taken: others may go on
// reading and writing it.
std::error_code openForReading(const std::string& path, File& file);

// Opens a file to be snapshotted, for reading, without waiting for anything:
// a FIFO without a writer or a device that would block opens at once (the
// caller then refuses what is not a regular file); reads block as usual.
// No lock is taken.
std::error_code openSource(const std::string& path, File& file);

// What an entry is.
enum class FileKind { regular, directory, fifo, device, socket, other };

// What fsnap looks at in a file: its kind, and what tells that its bytes
// changed. Times are nanoseconds since 1970 in the file system's own
// resolution.
struct FileState {
    FileKind kind = FileKind::other;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // last change of the data
    std::int64_t changed = 0;   // last change of the data or the attributes
    // When the file was made, where the system keeps a time that no program
    // can set (Linux's birth time, by statx); 0 where it does not.
    std::int64_t born = 0;
    // The permission bits (POSIX mode & 07777); 0666 where there are none.
    std::uint32_t permissions = 0666;
};

// The state of an open file.
std::error_code stateOf(File& file, FileState& state);

// Sets the open file's modification time (nanoseconds since 1970).
std::error_code setModifiedTime(File& file, std::int64_t time);

// The state of the entry at path, links followed; errc::no_such_file_or_directory
// when there is none.
std::error_code stateOfPath(const std::string& path, FileState& state);

// The state of the entry at path itself: a link is not followed, so it
// shows as FileKind::other, as listFolder shows it.
std::error_code stateOfEntry(const std::string& path, FileState& state);

// An entry of a folder, with the state of the entry itself: a link is not
// followed, so it shows as FileKind::other.
struct FolderEntry {
    std::string name;
    FileState state;
};

// The entries of folder that wanted accepts by name ("." and ".." never),
// in the order the file system keeps them.
std::error_code listFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::vector<FolderEntry>& entries);

// Creates the file, or truncates it in place if it exists, for reading and
// writing with permission bits 0666 narrowed by the process's defaults.
std::error_code createOrTruncate(const std::string& path, File& file);

// Creates a new file for reading and writing with the given permission bits
// (narrowed by the umask; ignored on Windows); fails with errc::file_exists
// if anything already has that name.
std::error_code createExclusive(const std::string& path, File& file, std::uint32_t permissions = 0666);

// Moves the file's offset back to its start.
std::error_code rewind(File& file);

// Reads up to size bytes; count == 0 with no error means end of file.
std::error_code read(File& file, char* data, std::size_t size, std::size_t& count);

// Writes all size bytes, repeating short writes. On failure, written says how
// many bytes reached the file.
std::error_code writeAll(File& file, const char* data, std::size_t size, std::size_t& written);

// Flushes the file's data and metadata to stable storage.
std::error_code syncFile(File& file);

// Writes the open file's changed pages back to the disk and waits for them,
// so that a program that writes to it through a shared mapping afterwards
// faults again and its write moves the change time (a write to a page that
// is still dirty would not). An error when that was not done; nothing to do
// where the system's proof of an unchanged file does not rest on the
// change time (Windows).
std::error_code writeBack(File& file);

// Flushes a directory's entries to stable storage, so that a file created or
// renamed in it survives a power cut.
std::error_code syncDirectory(const std::string& path);

// Makes one directory (not its parents) with permission bits 0777, durably:
// its entry in the parent is on stable storage when this succeeds. An
// existing entry of that name gives errc::file_exists.
std::error_code makeDirectory(const std::string& path);

// True when path names an existing directory (links followed).
bool isDirectory(const std::string& path);

// The path of the file that path leads to: when path is a symbolic link,
// the path of the file at the end of its links; path itself otherwise. A
// link that leads nowhere gives errc::no_such_file_or_directory.
std::error_code finalPath(const std::string& path, std::string& target);

// The full path of the folder at path, from the root, with no link and no
// "." or ".." in it: where a walk looks for the folders above the one given.
std::error_code fullPath(const std::string& path, std::string& full);

// Removes a file (a link itself, not what it leads to). As POSIX's unlink,
// a read-only file goes too: only a refusal of the removal itself fails.
std::error_code removeFile(const std::string& path);

// Removes an empty directory.
std::error_code removeDirectory(const std::string& path);

class Folder;

// A new file while it is being written: a snapshot, or the bytes a restore
// puts in place of a file. It lives in the folder of the name it is to get,
// so that naming it is a rename within one file system, but under no name a
// snapshot could have: where the system allows, under no name at all
// (Linux: O_TMPFILE), otherwise as a hidden, uniquely named file. Until it
// is published, it is removed when this object goes away, and also when the
// process is interrupted (see interrupts.hpp), so a failed or interrupted
// copy leaves nothing behind.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the file in folder (which must stay open until the file is
    // published or discarded), readable and writable as permissions (POSIX
    // bits, narrowed by the umask) allow from its first moment.
    std::error_code create(const Folder& folder, std::uint32_t permissions);

    // Creates the file in folder, protected like source from its first
    // moment: on Windows with the source's access-control list when one was
    // set on it (the folder's otherwise), and encrypted when the source is.
    // A source that is not open gives the folder's defaults.
    std::error_code create(const Folder& folder, File& source);

    // The open file, for writing its bytes.
    File& file() { return file_; }

    // Gives the complete, synced file the name name in its folder and
    // closes it. With replace false an existing entry of that name is kept
    // and errc::file_exists is returned; with replace true it is replaced
    // atomically.
    std::error_code publish(std::string_view name, bool replace);

    // Gives the complete, synced file the name of the existing file name in
    // its folder in one step, replacing it, and closes it. What protects the
    // replaced file goes over to the new one: on POSIX its permission bits,
    // and its owner and group where the system lets this user give them; on
    // Windows its attributes and access list. A program that holds the file
    // for a moment is waited for, as by publish.
    std::error_code publishOver(std::string_view name);

    // Closes and removes a file that was not published; the error says why
    // it could not be removed.
    std::error_code discard();

private:
    File file_;
    const Folder* folder_ = nullptr;
    std::string name_;  // its hidden name, or empty while it has none
    bool open_ = false;
    // The system removes it when its handle closes: an unnamed file (Linux),
    // or one marked for deletion (Windows).
    bool removedOnClose_ = false;
};

// Path syntax, pure functions. A separator ends a folder's name in a path:
// '/' everywhere, and the backslash on Windows as well.
bool isSeparator(char c);

// The separator fsnap writes when it joins a path: '/' on POSIX, the
// backslash on Windows, where cmd takes a '/' for the start of a switch.
char separator();

// A name given to fsnap (on the command line or in the watch list) with
// this system's separator: on Windows every '/' becomes a backslash, so that
// every path fsnap prints, compares and keeps has one separator; POSIX
// keeps every byte.
std::string withSystemSeparators(std::string_view name);

// The length of the root that starts path: "/" on POSIX; on Windows a drive
// ("C:" or "C:/"), a share ("//server/share/") or an extended prefix, with
// either separator; 0 when the path is relative.
std::size_t rootLength(std::string_view path);

// The name under which the file system keeps a file given as name (the
// last part of a path): Windows drops trailing blanks and dots; POSIX keeps
// every byte.
std::string fileSystemName(std::string_view name);

// Whether name (the last part of a path) names a device rather than a file
// wherever it stands: Windows' CON, PRN, AUX, NUL, COM1-9 and LPT1-9, in any
// case and with any extension. Never on POSIX.
bool isDeviceName(std::string_view name);

// Whether an entry named name fits in folder's file system (its limit on the
// length of one name).
bool nameFits(const std::string& folder, std::string_view name);

// How a whole-file copy done by the system itself went.
enum class FastCopy {
    done,         // every byte is in the destination
    unsupported,  // nothing was copied; copy the bytes by hand instead
    failed,       // a real error; the destination may hold part of the data
};

// Copies src's bytes, from the start, into the empty dst by the fastest means
// the system offers (a clone or an in-kernel copy). Never falls back after a
// byte was written; on unsupported both files are still at offset 0.
FastCopy copyInSystem(File& src, File& dst, std::error_code& error);

// The most an in-kernel copy asks for in one call: large enough that the
// calls cost nothing next to the data, small enough that each one ends soon.
inline constexpr std::size_t systemCopyChunk = std::size_t{8} << 20;

// Whether the file system says that two open files hold the same data
// because they share all of it: the same blocks at the same offsets, as a
// clone leaves them on btrfs and on XFS with reflink. Then their bytes are
// equal without being read. False when it does not say so or cannot (other
// file systems, and Windows); the caller then compares the bytes.
bool sharesAllData(File& a, File& b);

// A number that differs between processes running at once, for unique names.
std::uint64_t processId();

// The local wall-clock date and time, broken down (UTC when the time zone
// cannot be read).
struct LocalTime {
    int year;    // Gregorian, e.g. 2024
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-60
};
LocalTime localTimeNow();

// The local date and time of a moment, in seconds since 1970, by the time
// zone's rules for that moment (UTC when the zone cannot be read).
LocalTime localTimeAt(std::int64_t seconds);

// The current time in nanoseconds since 1970, from the same clock.
std::int64_t nowNanoseconds();

// Waits the given number of milliseconds.
void sleepMilliseconds(unsigned milliseconds);

// Makes the process behave as fsnap needs: a failed write to a closed pipe
// must come back as an error rather than end the process; an interrupt
// (SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break, a closed console) first
// removes any unpublished PendingFile and then ends the process as the
// interrupt would have (catchInterrupts); Windows must not show
// critical-error dialogs; and on POSIX the limit of open files is raised
// as far as the system allows, for the folders of a walked tree.
void prepareProcess();

// Whether a name a wildcard matched (its folder part as typed, possibly
// empty, and its name) stands among the arguments.
using WildcardFilter = std::function<bool(const std::string& folder, std::string_view name)>;

// The command line as UTF-8 strings; element 0 is the program's name. The
// vector may be empty. On Windows, where the shell leaves wildcards to the
// program, an argument with * or ? becomes the names it matches that keep
// takes, in order (a folder part kept as typed); one that matches none
// stays as given.
std::vector<std::string> arguments(int argc, char** argv, const WildcardFilter& keep);

// Whether an argument asks for help as this system's console programs
// take it: "/?" and "-?" on Windows; nothing elsewhere.
bool asksForHelp(std::string_view word);

// Whether an argument is a wildcard left as typed because it matched no
// file (arguments): on Windows, a word with * or ?, which no file name
// holds; never elsewhere, where the shell expands them.
bool isUnmatchedWildcard(std::string_view word);

// Whether an argument may be an option written the way this system's other
// programs write theirs: on Windows a word that starts with '/', has no
// other separator and names no file or folder ("/list"); never elsewhere.
bool looksLikeSwitch(const std::string& word);

// The quote that this system's shell takes around a word, for a command
// shown to the user: ' for a POSIX shell, " for cmd.
char shellQuote();

// Where this system's fsnap keeps its manual, for the last line of --help:
// a man page (POSIX), or the README.txt installed beside fsnap.exe
// (Windows).
enum class Manual { manPage, readmeBeside };
Manual manual();

// The system's description of an error, for a message line: in UTF-8,
// without the line end and full stop that Windows' texts end with, in any
// language; empty when the system has none for it.
std::string errorText(const std::error_code& ec);

// What a failure's cause is where the system's own words would hide it
// (Windows' "Sharing violation" names no culprit, its "Access is denied"
// hides a read-only file, and Wine has no words for some): another program
// has the file open or has locked a part of it, or the file is read-only.
// other for everything else, and always on POSIX.
enum class Cause { other, openElsewhere, lockedPart, readOnly };
Cause causeOf(const std::error_code& ec);

// Writes text to standard output or standard error in one write, unbuffered,
// bytes unchanged (no CR added).
std::error_code writeOut(std::string_view text);
std::error_code writeErr(std::string_view text);

// The two streams fsnap writes to.
enum class Stream { output, error };

// Whether stream goes to a terminal (a console on Windows) rather than to a
// file or a pipe: there the bytes of a name could drive it, and a line
// rewritten in place can show a run's progress.
bool isTerminal(Stream stream);

// Whether a failed write to standard output means that its reader has gone
// away (fsnap ... | head -1): a closed pipe.
bool readerGone(const std::error_code& ec);

// Ends fsnap at once and quietly, as a reader that went away ends diff or
// cat: killed by SIGPIPE where the system has it, else with status.
[[noreturn]] void endForGoneReader(int status);

}  // namespace fsnap::platform
