// SPDX-License-Identifier: MIT
// POSIX implementation of the platform layer (Linux and other Unix systems).
#include "platform/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/hidden_names.hpp"

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace fsnap::platform {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// A path with a NUL byte would be cut short by the C API and name a
// different file; refuse it instead.
bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

std::error_code invalidPath() { return std::make_error_code(std::errc::invalid_argument); }

template <typename Call>
auto retryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

std::error_code openWith(const std::string& path, int flags, File& file, mode_t mode = 0666) {
    if (hasNul(path)) return invalidPath();
    const int fd = retryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd == -1) return lastError();
    file.adopt(fd);
    return {};
}

std::error_code writeAllTo(int fd, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        const ssize_t n = retryOnInterrupt([&] { return ::write(fd, data + written, size - written); });
        if (n == -1) return lastError();
        written += static_cast<std::size_t>(n);
    }
    return {};
}

int fdOf(const File& file) { return static_cast<int>(file.native()); }

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileState stateFrom(const struct stat& info) {
    FileState state;
    if (S_ISREG(info.st_mode))
        state.kind = FileKind::regular;
    else if (S_ISDIR(info.st_mode))
        state.kind = FileKind::directory;
    else if (S_ISFIFO(info.st_mode))
        state.kind = FileKind::fifo;
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        state.kind = FileKind::device;
    else if (S_ISSOCK(info.st_mode))
        state.kind = FileKind::socket;
    state.size = static_cast<std::uint64_t>(info.st_size);
    state.modified = nanoseconds(info.st_mtim);
    state.changed = nanoseconds(info.st_ctim);
    state.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    return state;
}

std::error_code writeText(int fd, std::string_view text) {
    std::size_t written = 0;
    return writeAllTo(fd, text.data(), text.size(), written);
}

}  // namespace

std::error_code File::closeNative(std::intptr_t handle) {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(static_cast<int>(handle)) == -1) return lastError();
    return {};
}

std::error_code openForReading(const std::string& path, File& file) { return openWith(path, O_RDONLY, file); }

std::error_code createOrTruncate(const std::string& path, File& file) {
    return openWith(path, O_RDWR | O_CREAT | O_TRUNC, file);
}

std::error_code createExclusive(const std::string& path, File& file, std::uint32_t permissions) {
    return openWith(path, O_RDWR | O_CREAT | O_EXCL, file, static_cast<mode_t>(permissions & 07777));
}

// O_NONBLOCK lets a FIFO without a writer open at once; it is taken off
// again so that reads of a file that turns out to be fine block as usual.
std::error_code openSource(const std::string& path, File& file) {
    if (auto ec = openWith(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, file)) return ec;
    const int fd = fdOf(file);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return lastError();
    return {};
}

std::error_code stateOf(File& file, FileState& state) {
    struct stat info {};
    if (::fstat(fdOf(file), &info) == -1) return lastError();
    state = stateFrom(info);
    return {};
}

std::error_code stateOfPath(const std::string& path, FileState& state) {
    if (hasNul(path)) return invalidPath();
    struct stat info {};
    if (::stat(path.c_str(), &info) == -1) return lastError();
    state = stateFrom(info);
    return {};
}

std::error_code rewind(File& file) {
    if (::lseek(fdOf(file), 0, SEEK_SET) == -1) return lastError();
    return {};
}

std::error_code read(File& file, char* data, std::size_t size, std::size_t& count) {
    count = 0;
    const ssize_t n = retryOnInterrupt([&] { return ::read(static_cast<int>(file.native()), data, size); });
    if (n == -1) return lastError();
    count = static_cast<std::size_t>(n);
    return {};
}

std::error_code writeAll(File& file, const char* data, std::size_t size, std::size_t& written) {
    return writeAllTo(static_cast<int>(file.native()), data, size, written);
}

std::error_code syncFile(File& file) {
    if (retryOnInterrupt([&] { return ::fsync(static_cast<int>(file.native())); }) == -1) return lastError();
    return {};
}

std::error_code syncDirectory(const std::string& path) {
    File dir;
    if (auto ec = openWith(path, O_RDONLY | O_DIRECTORY, dir)) return ec;
    if (auto ec = syncFile(dir)) return ec;
    return dir.close();
}

std::error_code makeDirectory(const std::string& path) {
    if (hasNul(path)) return invalidPath();
    if (::mkdir(path.c_str(), 0777) == -1) return lastError();
    // The new folder is an entry of its parent: unless that is synced too, a
    // power cut can take the folder away with every snapshot renamed into it.
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    if (auto ec = syncDirectory(parent)) {
        // Not durably made is not made: take it away again, so that the
        // failure leaves the disk as it was.
        ::rmdir(path.c_str());
        return ec;
    }
    return {};
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !hasNul(path) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::error_code removeFile(const std::string& path) {
    if (hasNul(path)) return invalidPath();
    if (::unlink(path.c_str()) == -1) return lastError();
    return {};
}

std::error_code removeDirectory(const std::string& path) {
    if (hasNul(path)) return invalidPath();
    if (::rmdir(path.c_str()) == -1) return lastError();
    return {};
}

namespace {

// A path the interrupt handler removes: set and cleared only outside the
// handler; the flag goes up after the path is complete and down before it
// changes.
struct InterruptPath {
    char text[PATH_MAX + 1];
    volatile std::sig_atomic_t set = 0;

    void arm(const std::string& path) {
        disarm();
        // A longer path cannot have been made, so there is nothing to remove.
        if (path.size() > PATH_MAX) return;
        std::memcpy(text, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        set = 1;
    }

    void disarm() {
        set = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
};

// The named file that a PendingFile holds at the moment, and the folder made
// for the snapshot under way.
InterruptPath pendingPath;
InterruptPath newFolder;

void removeOnInterrupt(const std::string& path) { pendingPath.arm(path); }

void keepOnInterrupt() { pendingPath.disarm(); }

// Removes the pending file, then ends the process by the same signal with its
// default action, so that the exit status tells how the run ended. Only
// async-signal-safe calls.
extern "C" void onInterrupt(int signal) {
    if (pendingPath.set != 0) ::unlink(pendingPath.text);
    if (newFolder.set != 0) ::rmdir(newFolder.text);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t self;
    ::sigemptyset(&self);
    ::sigaddset(&self, signal);
    ::sigprocmask(SIG_UNBLOCK, &self, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : interrupts) ::sigaddset(&action.sa_mask, signal);
    for (const int signal : interrupts) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup, a background job of a
        // shell without job control) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

#ifdef O_TMPFILE

// Whether an unnamed file can be given a name later: through its entry in
// /proc, which any process may use for its own descriptors.
bool canNameUnnamedFiles() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Errors by which a file system, or a kernel that predates it, refuses an
// unnamed file: the named fallback copes with all of them.
bool refusesUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

#endif

// Gives the open unnamed file fd the name path; errc::file_exists when an
// entry has that name.
std::error_code nameUnnamedFile(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == -1) return lastError();
    return {};
}

// Gives the open unnamed file fd a hidden name in folder that no other entry
// has, and says which.
std::error_code nameHidden(int fd, const std::string& folder, std::string& path) {
    return tryHiddenNames(
        folder,
        [&](const std::string& name) {
            // Armed before the name exists: an interrupt in between finds
            // nothing to remove, one after it removes the name.
            removeOnInterrupt(name);
            auto ec = nameUnnamedFile(fd, name);
            if (ec) keepOnInterrupt();
            return ec;
        },
        path);
}

}  // namespace

void removeFolderOnInterrupt(const std::string& path) { newFolder.arm(path); }

void keepFolderOnInterrupt() { newFolder.disarm(); }

PendingFile::~PendingFile() { discard(); }

std::error_code PendingFile::create(const std::string& folder, std::uint32_t permissions) {
    if (auto ec = discard()) return ec;
    if (hasNul(folder)) return invalidPath();
    const auto mode = static_cast<mode_t>(permissions & 07777);
#ifdef O_TMPFILE
    // An unnamed file needs no removal: whatever ends the process, even a
    // kill or a power cut, takes it away with the process.
    if (canNameUnnamedFiles()) {
        const int fd =
            retryOnInterrupt([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
        if (fd != -1) {
            file_.adopt(fd);
            folder_ = folder;
            open_ = true;
            return {};
        }
        if (!refusesUnnamedFiles(errno)) return lastError();
    }
#endif
    // An interrupt between the file's creation and its path being armed
    // would leave it behind: interrupts wait until both are done.
    sigset_t interruptSet;
    sigset_t previous;
    ::sigemptyset(&interruptSet);
    for (const int signal : interrupts) ::sigaddset(&interruptSet, signal);
    ::sigprocmask(SIG_BLOCK, &interruptSet, &previous);
    auto ec = createHiddenFile(folder, mode, file_, path_);
    if (!ec) removeOnInterrupt(path_);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ec) return ec;
    folder_ = folder;
    open_ = true;
    return {};
}

// What protects a file here is its permission bits: the snapshot gets the
// source's read and write bits, never its execute bits.
std::error_code PendingFile::create(const std::string& folder, File& source) {
    FileState state;
    if (auto ec = stateOf(source, state)) return ec;
    return create(folder, state.permissions & 0666);
}

std::error_code PendingFile::publish(const std::string& path, bool replace) {
    if (hasNul(path)) return invalidPath();
    if (path_.empty()) {
        // An unnamed file: a second link is its first name. It is closed
        // only then; its data is synced, so closing cannot lose any of it.
        if (replace) {
            std::string hidden;
            if (auto ec = nameHidden(fdOf(file_), folder_, hidden)) return ec;
            if (::rename(hidden.c_str(), path.c_str()) == -1) {
                const auto ec = lastError();
                ::unlink(hidden.c_str());
                keepOnInterrupt();
                return ec;
            }
            keepOnInterrupt();
        } else if (auto ec = nameUnnamedFile(fdOf(file_), path)) {
            return ec;
        }
        file_.close();
    } else {
        if (auto ec = file_.close()) return ec;
        if (replace) {
            if (::rename(path_.c_str(), path.c_str()) == -1) return lastError();
        } else {
            // A second link fails where any entry has the name; the hidden
            // name goes once the snapshot's name is there.
            if (::link(path_.c_str(), path.c_str()) == -1) return lastError();
            ::unlink(path_.c_str());
        }
        keepOnInterrupt();
        path_.clear();
    }
    open_ = false;
    return {};
}

// The replaced file's owner and group go first, since a change of owner
// clears the set-user-ID and set-group-ID bits. Only root may give a file
// away, and a user only to a group of their own: where the system refuses,
// the new file stays the user's, as with any program that saves a file by
// renaming a new one over it.
std::error_code PendingFile::publishOver(const std::string& path) {
    if (!open_) return std::make_error_code(std::errc::bad_file_descriptor);
    if (hasNul(path)) return invalidPath();
    struct stat replaced {};
    if (::stat(path.c_str(), &replaced) == -1) return lastError();
    const int fd = fdOf(file_);
    struct stat own {};
    if (::fstat(fd, &own) == -1) return lastError();
    if (own.st_uid != replaced.st_uid && ::fchown(fd, replaced.st_uid, static_cast<gid_t>(-1)) == -1 &&
        errno != EPERM)
        return lastError();
    if (own.st_gid != replaced.st_gid && ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == -1 &&
        errno != EPERM)
        return lastError();
    if (::fchmod(fd, replaced.st_mode & 07777) == -1) return lastError();
    return publish(path, true);
}

std::error_code PendingFile::discard() {
    if (!open_) return {};
    open_ = false;
    file_.close();
    const std::string path = std::exchange(path_, {});
    if (path.empty()) return {};
    auto ec = removeFile(path);
    keepOnInterrupt();
    return ec;
}

bool isSeparator(char c) { return c == '/'; }

std::size_t rootLength(std::string_view path) { return !path.empty() && path.front() == '/' ? 1 : 0; }

std::string fileSystemName(std::string_view name) { return std::string(name); }

bool isDeviceName(std::string_view /*name*/) { return false; }

bool nameFits(const std::string& folder, std::string_view name) {
    if (hasNul(folder)) return true;  // every call on it fails, and says why
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // No answer means no known limit; the system will say if there is one.
    return limit <= 0 || name.size() <= static_cast<std::size_t>(limit);
}

#ifdef __linux__

namespace {

// Errors that say "this file system, file type or sandbox cannot do it":
// the plain read/write loop copes with all of them. EISDIR belongs here too,
// so that a directory source fails on its read like on any other system.
bool meansUnsupported(int error) {
    switch (error) {
        case EXDEV:       // source and destination on different file systems
        case EINVAL:      // not a regular file (FIFO, device), or no such copy here
        case ENOSYS:      // the kernel lacks the call, or a sandbox hides it
        case EOPNOTSUPP:  // the file system cannot clone (ENOTSUP on Linux)
        case ENOTTY:      // the file does not know the ioctl
        case EBADF:       // an open mode the call does not accept
        case EPERM:       // a seccomp filter refuses the call
        case EISDIR:      // a directory: let its read report it
            return true;
        default:
            return false;
    }
}

// Whole-file clone: on btrfs, and XFS with reflink, the snapshot shares the
// source's blocks and costs no copying at all. It never moves the offsets.
FastCopy cloneFile(int in, int out, std::error_code& error) {
    if (retryOnInterrupt([&] { return ::ioctl(out, FICLONE, in); }) == 0) return FastCopy::done;
    if (meansUnsupported(errno)) return FastCopy::unsupported;
    error = lastError();
    return FastCopy::failed;
}

// Hands the pages written so far to the disk while the copy goes on, rather
// than all at once in the sync that follows. Only a hint: the sync reports
// any write error.
void startWriteback(int out, loff_t& unhinted, ssize_t copied) {
    unhinted += copied;
    if (static_cast<std::size_t>(unhinted) < systemCopyChunk) return;
    ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    unhinted = 0;
}

// In-kernel copy of the whole file: the data never passes through fsnap's
// memory. Explicit offsets keep both descriptors at 0 for the plain loop
// should this give up.
FastCopy copyInKernel(int in, int out, std::error_code& error) {
    loff_t inOffset = 0;
    loff_t outOffset = 0;
    loff_t unhinted = 0;
    for (;;) {
        const ssize_t n = retryOnInterrupt(
            [&] { return ::copy_file_range(in, &inOffset, out, &outOffset, systemCopyChunk, 0U); });
        if (n > 0) {
            startWriteback(out, unhinted, n);
            continue;  // a short copy just goes on from the new offsets
        }
        if (n == 0) {
            // Nothing at offset 0 may be an empty file, or a /proc or /sys
            // file whose size reads 0 although reads return data; the plain
            // loop gets both right.
            return inOffset == 0 ? FastCopy::unsupported : FastCopy::done;
        }
        if (inOffset == 0 && meansUnsupported(errno)) return FastCopy::unsupported;
        error = lastError();
        return FastCopy::failed;
    }
}

// How a copy of the source's data segments went; unknown when the file
// system cannot say where its data lies.
enum class SparseCopy { done, unknown, unsupported, failed };

// Copies only the data segments of a file of the given size into the empty
// out, in the kernel, at the same offsets, and then sets out's size: holes
// stay holes, at the start, in the middle and at the end. Segments are what
// the file system stores, so zeros it really keeps are copied as data.
SparseCopy copySegments(int in, int out, off_t size, std::error_code& error) {
    loff_t unhinted = 0;
    bool copied = false;
    // Until the first byte is written the plain loop can still take over;
    // the lseeks moved the source's offset, which it needs at 0.
    const auto giveUp = [&](SparseCopy result) {
        if (::lseek(in, 0, SEEK_SET) == -1) {
            error = lastError();
            return SparseCopy::failed;
        }
        return result;
    };
    off_t offset = 0;
    off_t end = 0;  // where the data copied so far ends
    while (offset < size) {
        const off_t data = ::lseek(in, offset, SEEK_DATA);
        if (data == -1 && errno == ENXIO) break;  // only a hole up to the end
        const off_t hole = data == -1 ? -1 : ::lseek(in, data, SEEK_HOLE);
        if (hole == -1) {
            if (!copied && meansUnsupported(errno)) return giveUp(SparseCopy::unknown);
            error = lastError();
            return SparseCopy::failed;
        }
        loff_t inOffset = data;
        loff_t outOffset = data;
        while (inOffset < hole) {
            const auto want = std::min(static_cast<std::size_t>(hole - inOffset), systemCopyChunk);
            const ssize_t n =
                retryOnInterrupt([&] { return ::copy_file_range(in, &inOffset, out, &outOffset, want, 0U); });
            if (n > 0) {
                copied = true;
                startWriteback(out, unhinted, n);
                continue;
            }
            // A source whose reads yield nothing where it claims data (some
            // /sys files), or one the kernel cannot copy from.
            if (!copied && (n == 0 || meansUnsupported(errno))) return giveUp(SparseCopy::unsupported);
            // The file has shrunk under the copy; the caller's look at it
            // afterwards sees that.
            if (n == 0) return SparseCopy::done;
            error = lastError();
            return SparseCopy::failed;
        }
        offset = hole;
        end = hole;
    }
    // A hole at the end: the size alone makes it.
    if (end < size && ::ftruncate(out, size) == -1) {
        error = lastError();
        return SparseCopy::failed;
    }
    return SparseCopy::done;
}

}  // namespace

FastCopy copyInSystem(File& src, File& dst, std::error_code& error) {
    const int in = static_cast<int>(src.native());
    const int out = static_cast<int>(dst.native());
    if (const FastCopy result = cloneFile(in, out, error); result != FastCopy::unsupported) return result;
    struct stat info {};
    if (::fstat(in, &info) == -1) {
        error = lastError();
        return FastCopy::failed;
    }
    // A size of 0 may be a /proc file that reads as text: the whole-file
    // copy finds out.
    if (!S_ISREG(info.st_mode) || info.st_size == 0) return copyInKernel(in, out, error);
    switch (copySegments(in, out, info.st_size, error)) {
        case SparseCopy::done:
            return FastCopy::done;
        case SparseCopy::failed:
            return FastCopy::failed;
        case SparseCopy::unsupported:
            return FastCopy::unsupported;
        case SparseCopy::unknown:
            break;
    }
    return copyInKernel(in, out, error);
}

#else

// Other systems copy through fsnap's own buffer.
FastCopy copyInSystem(File& /*src*/, File& /*dst*/, std::error_code& /*error*/) {
    return FastCopy::unsupported;
}

#endif

std::uint64_t processId() { return static_cast<std::uint64_t>(::getpid()); }

LocalTime localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    // localtime_r reads TZ (and /etc/localtime); glibc falls back to UTC
    // when no zone can be read.
    if (::localtime_r(&now, &fields) == nullptr) ::gmtime_r(&now, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
            fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

std::int64_t nowNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

void sleepMilliseconds(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1'000'000};
    while (::nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

void prepareProcess() {
    // A reader that goes away (fsnap | head -1) must not kill a run that is
    // still taking snapshots: the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    catchInterrupts();
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> result;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) result.emplace_back(argv[i]);
    return result;
}

std::string errorText(const std::error_code& ec) { return ec.message(); }

std::error_code writeOut(std::string_view text) { return writeText(STDOUT_FILENO, text); }

std::error_code writeErr(std::string_view text) { return writeText(STDERR_FILENO, text); }

}  // namespace fsnap::platform
