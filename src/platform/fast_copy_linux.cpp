// SPDX-License-Identifier: MIT
// The copy that Linux does itself (see copyInSystem in fast_copy.hpp): a
// clone where the file system shares blocks, else the data segments of a
// sparse file in the kernel, else the whole file in the kernel.
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/fast_copy.hpp"
#include "platform/file.hpp"
#include "platform/posix_support.hpp"

namespace fsnap::platform {

using posix::lastError;
using posix::retryOnInterrupt;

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
    const int in = posix::fdOf(src);
    const int out = posix::fdOf(dst);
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

}  // namespace fsnap::platform
