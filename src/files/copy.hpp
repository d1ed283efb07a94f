// SPDX-License-Identifier: MIT
// Copying bytes: from one open file into another, and the durable copy
// that puts a file's bytes in place of another's (copy.cpp).
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "platform/file.hpp"
#include "platform/folder.hpp"

namespace fsnap {

// Copies every byte of src, from its start, into the empty dst: by the
// system's own means where it has them (a clone, or an in-kernel copy of the
// data alone, so that holes stay holes), else through a 32 KiB buffer.
std::error_code copyData(platform::File& src, platform::File& dst);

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
std::error_code copyFileContentsIn(platform::File& source, const platform::Folder& folder,
                                   std::string_view name, const platform::FileState* kept = nullptr);

}  // namespace fsnap
