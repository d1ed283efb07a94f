// SPDX-License-Identifier: MIT
#include <windows.h>

#include <system_error>

#include "messages.hpp"
#include "system_behaviour.hpp"

namespace fsnap::test {
namespace {

// The system's text as fsnap shows it.
std::string text(DWORD code) { return reasonText({static_cast<int>(code), std::system_category()}); }

}  // namespace

std::string failureText(Failure failure) {
    switch (failure) {
        case Failure::noSuchFile:
            return text(ERROR_FILE_NOT_FOUND);
        case Failure::noSuchFolder:
            return text(ERROR_PATH_NOT_FOUND);
        case Failure::entryExists:
            return text(ERROR_ALREADY_EXISTS);
        case Failure::nulInName:
            return text(ERROR_INVALID_NAME);
    }
    return {};
}

std::string folderAsSourceLine(const std::string& name) {
    return "fsnap: cannot snapshot '" + name +
           "': is a folder, not a file (--recursive takes the files in it)\n";
}

bool fileNamesIgnoreCase() { return true; }

std::string wineVersion() {
    using Version = const char*(CDECL*)();
    // Through void (*)(), the type that stands for any function, as
    // GetProcAddress gives a function of an unknown type.
    const FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    const auto query = reinterpret_cast<Version>(reinterpret_cast<void (*)()>(found));
    return query != nullptr ? query() : "";
}

std::string renamedFolderWatchUntested() {
    const std::string wine = wineVersion();
    if (wine.empty()) return {};
    // Its subtree watch keeps the path a folder had when it was first seen.
    return "Wine " + wine + " reports the files of a renamed folder under the folder's old path";
}

bool trailingBlanksKept() { return false; }

std::string makeFifo(const std::string& /*path*/) { return "Windows has no FIFOs"; }

std::string longPathsUntestable() {
    // fsnap.exe declares itself long-path aware, but the test programs and
    // the file system library they use stop at MAX_PATH.
    return "the tests cannot reach paths longer than MAX_PATH on Windows";
}

bool timeZoneFromEnvironment() { return false; }

GoneReaderEnd goneReaderEnd(int status) { return {status, 0}; }

}  // namespace fsnap::test
