// SPDX-License-Identifier: MIT
// An open file (File, the handle's ownership: file.cpp), and the file
// system calls that act by path: opening, looking at, reading, writing,
// syncing, making and removing files and folders (files_posix.cpp,
// files_windows.cpp). Errors are std::error_code: generic category from
// errno on POSIX, system category from GetLastError() on Windows, so
// message() is the system's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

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

// Removes a file (a link itself, not what it leads to). As POSIX's unlink,
// a read-only file goes too: only a refusal of the removal itself fails.
std::error_code removeFile(const std::string& path);

// Removes an empty directory.
std::error_code removeDirectory(const std::string& path);

}  // namespace fsnap::platform
