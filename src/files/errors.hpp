// SPDX-License-Identifier: MIT
// fsnap's own error codes, for failures that have no system error code
// (errors.cpp); messages.cpp words them.
#pragma once

#include <system_error>

namespace fsnap {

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

}  // namespace fsnap

template <>
struct std::is_error_code_enum<fsnap::Error> : std::true_type {};
