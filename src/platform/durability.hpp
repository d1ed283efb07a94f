// SPDX-License-Identifier: MIT
// Making many new files durable at once. One sync after another costs a
// disk flush each; a run of thousands of snapshots shares them instead:
// syncs issued together from several threads are committed together by
// journaling file systems, and where a file system is known to honour it,
// one sync of the whole file system does the work of all of them.
// durability.cpp (both systems) and durability_posix.cpp or
// durability_windows.cpp implement it.
#pragma once

#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/file.hpp"
#include "platform/folder.hpp"

namespace fsnap::platform {

// How the files of one file system are best made durable together.
enum class SharedSync {
    fileSystem,  // one sync of the whole file system reaches the disk for all of them
    eachFile,    // each file (and folder) synced on its own, several at once
};

// The way for a file system of the given type (statfs's f_type on Linux):
// a sync of the whole file system only where it is known to reach the disk
// (ext2/3/4, XFS, btrfs, F2FS). Others, FUSE mounts above all (sshfs,
// ntfs-3g, rclone), take it and write nothing, and network file systems
// promise nothing for it: their files are synced one by one.
SharedSync sharedSyncFor(std::uint64_t fileSystemType);

// Starts writing the file's data to disk without waiting for it, so that
// the sync that follows finds little left to do. Nothing where the system
// has no such call; it reports nothing, since the sync does.
void startWriteback(File& file);

// Syncs each of files (data and metadata; a folder's entries for a folder),
// several at once, and gives each one's result in the same order.
std::vector<std::error_code> syncEach(const std::vector<File*>& files);

// The same for folders' entries (syncFolder).
std::vector<std::error_code> syncEach(const std::vector<const Folder*>& folders);

// Which file system holds the open file: the same number for two files on
// one file system, and for no two that are not.
std::error_code fileSystemOf(File& file, std::uint64_t& id);

// Makes everything written so far to the file system that holds file
// durable, in one call, where sharedSyncFor says that this reaches the disk
// there; errc::not_supported where it does not, and nothing was done: the
// caller then uses syncEach. An error means that some data of that file
// system may not have reached the disk, without saying which.
std::error_code syncFileSystemOf(File& file);

// The same for the file system that holds an open folder.
std::error_code syncFileSystemOf(const Folder& folder);

}  // namespace fsnap::platform
