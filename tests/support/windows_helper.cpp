// SPDX-License-Identifier: MIT
// A helper program for the Windows tests: it plays the other programs of a
// Windows desk, and runs fsnap's platform layer in a process of its own so
// that a test can interrupt or kill it. One line on standard output says
// when it has done its part.
//
//   fsnap_windows_helper hold PATH MILLISECONDS
//       opens PATH as a virus scanner does, sharing reading and writing but
//       not its removal or renaming, prints "held", and closes it after
//       MILLISECONDS
//   fsnap_windows_helper lock PATH MILLISECONDS
//       the same, sharing nothing, as a backup agent does
//   fsnap_windows_helper pending FOLDER
//       prepares the process as fsnap does, writes a pending file in FOLDER,
//       prints "pending", and waits to be interrupted or killed
#include <windows.h>

#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/folder.hpp"
#include "platform/output.hpp"
#include "platform/pending.hpp"
#include "platform/process.hpp"

namespace {

using namespace fsnap;

// The tests give it ASCII paths only.
int hold(const std::string& path, unsigned milliseconds, DWORD share) {
    const std::wstring wide(path.begin(), path.end());
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        platform::writeOut("cannot open, error " + std::to_string(::GetLastError()) + "\n");
        return 2;
    }
    platform::writeOut("held\n");
    ::Sleep(milliseconds);
    ::CloseHandle(handle);
    return 0;
}

int pending(const std::string& folder) {
    platform::prepareProcess();
    platform::Folder open;
    if (auto ec = platform::openFolder(folder, open)) {
        platform::writeOut("cannot open the folder: " + ec.message() + "\n");
        return 2;
    }
    platform::PendingFile file;
    if (auto ec = file.create(open, 0666)) {
        platform::writeOut("cannot create: " + ec.message() + "\n");
        return 2;
    }
    const std::string bytes = "part of a copy";
    std::size_t written = 0;
    platform::writeAll(file.file(), bytes.data(), bytes.size(), written);
    platform::writeOut("pending\n");
    ::Sleep(INFINITE);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 4 && args[1] == "hold")
        return hold(args[2], static_cast<unsigned>(std::stoul(args[3])), FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (args.size() == 4 && args[1] == "lock")
        return hold(args[2], static_cast<unsigned>(std::stoul(args[3])), 0);
    if (args.size() == 3 && args[1] == "pending") return pending(args[2]);
    platform::writeErr("usage: fsnap_windows_helper hold|lock PATH MS | pending FOLDER\n");
    return 2;
}
