// SPDX-License-Identifier: MIT
// A file that fsnap cannot remove, for the tests of a removal that fails:
// immutable on Linux (chattr +i, which even root cannot remove; it needs
// root and a file system with the flag), held open on Windows without
// sharing its removal (fsnap removes a read-only file as rm does). A folder
// made read-only would not do: root removes files from it all the same.
#pragma once

#include <string>

namespace fsnap::test {

class Unremovable {
public:
    explicit Unremovable(std::string path);
    // Makes the file removable again, so that the test's folder can go.
    ~Unremovable();
    Unremovable(const Unremovable&) = delete;
    Unremovable& operator=(const Unremovable&) = delete;

    // Why the file could not be made unremovable here; empty when it is.
    [[nodiscard]] const std::string& unavailable() const { return unavailable_; }

private:
    std::string path_;
    std::string unavailable_;
    // The open handle that keeps it (Windows).
    [[maybe_unused]] void* handle_ = nullptr;
};

}  // namespace fsnap::test
