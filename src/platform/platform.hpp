// The thin layer between fsnap and the operating system. Everything that
// differs between POSIX and Windows lives behind this header; posix.cpp or
// windows.cpp implements it (CMake picks one). Paths are UTF-8 everywhere.
// Errors are std::error_code: generic category from errno on POSIX, system
// category from GetLastError() on Windows, so message() is the system's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

private:
    // Closes a handle the way the system wants; one per platform.
    static std::error_code closeNative(std::intptr_t handle);

    static constexpr std::intptr_t invalid = -1;
    std::intptr_t handle_ = invalid;
};

// Opens an existing file for reading. No lock is taken: others may go on
// reading and writing it.
std::error_code openForReading(const std::string& path, File& file);

// Creates the file, or truncates it in place if it exists, for reading and
// writing with permission bits 0666 narrowed by the process's defaults.
std::error_code createOrTruncate(const std::string& path, File& file);

// Creates a new file for reading and writing with permission bits 0666;
// fails with errc::file_exists if anything already has that name.
std::error_code createExclusive(const std::string& path, File& file);

// Reads up to size bytes; count == 0 with no error means end of file.
std::error_code read(File& file, char* data, std::size_t size, std::size_t& count);

// Writes all size bytes, repeating short writes. On failure, written says how
// many bytes reached the file.
std::error_code writeAll(File& file, const char* data, std::size_t size, std::size_t& written);

// Flushes the file's data and metadata to stable storage.
std::error_code syncFile(File& file);

// Flushes a directory's entries to stable storage, so that a file created or
// renamed in it survives a power cut.
std::error_code syncDirectory(const std::string& path);

// Makes one directory (not its parents) with permission bits 0777, durably:
// its entry in the parent is on stable storage when this succeeds. An
// existing entry of that name gives errc::file_exists.
std::error_code makeDirectory(const std::string& path);

// True when path names an existing directory (links followed).
bool isDirectory(const std::string& path);

// Renames from onto to, replacing an existing file of that name atomically.
std::error_code renameReplacing(const std::string& from, const std::string& to);

// Removes a file.
std::error_code removeFile(const std::string& path);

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

// Makes the process behave as fsnap needs: a failed write to a closed pipe
// must come back as an error rather than end the process, and Windows must
// not show critical-error dialogs.
void prepareProcess();

// The command line as UTF-8 strings; element 0 is the program's name. The
// vector may be empty.
std::vector<std::string> arguments(int argc, char** argv);

// Writes text to standard output or standard error in one write, unbuffered,
// bytes unchanged (no CR added).
std::error_code writeOut(std::string_view text);
std::error_code writeErr(std::string_view text);

}  // namespace fsnap::platform
