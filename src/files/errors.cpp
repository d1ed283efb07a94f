// SPDX-License-Identifier: MIT
// fsnap's own error codes.
#include "files/files.hpp"

namespace fsnap {
namespace {

class Category final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "fsnap"; }
    [[nodiscard]] std::string message(int code) const override {
        switch (static_cast<Error>(code)) {
            case Error::lineTooLong:
                return "line longer than " + std::to_string(maxLineLength) + " bytes";
            case Error::isFolder:
                return "is a folder, not a file";
            case Error::isFifo:
                return "is a FIFO (named pipe), not a file";
            case Error::isDevice:
                return "is a device, not a file";
            case Error::isSocket:
                return "is a socket, not a file";
            case Error::notRegularFile:
                return "is not a regular file";
            case Error::deviceName:
                return "is a device name, not a file";
            case Error::noFileName:
                return "names a folder, not a file";
            case Error::nameTooLong:
                return "the snapshot's name (the stamp and '_' added) would be too long for the file system";
            case Error::changedWhileCopying:
                return "changed while being copied";
            case Error::stampsTaken:
                return "older snapshots hold the snapshot names of the next seconds";
            case Error::notSnapshot:
                return "not a snapshot (a file YY.MM.DD.hh.mm.ss_NAME in a folder _NAME)";
            case Error::noSnapshots:
                return "has no snapshots";
            case Error::changedSinceKept:
                return "kept changing while it was being restored";
            case Error::snapshotFolderIsLink:
                return "its snapshot folder is a link";
            case Error::snapshotFolderNotFolder:
                return "its snapshot folder is not a folder";
        }
        return "unknown error";
    }
};

}  // namespace

const std::error_category& errorCategory() {
    static const Category category;
    return category;
}

std::error_code make_error_code(Error e) { return {static_cast<int>(e), errorCategory()}; }

}  // namespace fsnap
