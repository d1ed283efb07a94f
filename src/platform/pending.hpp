// SPDX-License-Identifier: MIT
// The pending file: a new file while it is being written, until it is
// named or removed (pending_posix.cpp, pending_windows.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file.hpp"

namespace fsnap::platform {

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

}  // namespace fsnap::platform
