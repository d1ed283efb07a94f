// SPDX-License-Identifier: MIT
// The pure part of the Windows platform layer: how Windows spells paths and
// names, how its message texts end, and when a copy keeps an access list.
// No system call is made here, so these rules are tested on every build
// machine; the Windows files of the platform layer apply them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fsnap::platform::windows {

// Whether path is already in the extended form "\\?\...", which the system
// takes as it is, without any normalisation of its own.
bool isExtendedPath(std::wstring_view path);

// The extended form of a full path as GetFullPathNameW gives it: "C:\a"
// becomes "\\?\C:\a" and the share "\\server\share\a" becomes
// "\\?\UNC\server\share\a", so that its length is limited only by the
// system's 32,767 characters, whatever the registry says about long paths.
// Paths already extended, device paths ("\\.\COM1") and anything else that
// is not a drive or share path come back unchanged.
std::wstring extendedPath(std::wstring_view fullPath);

// The native name of an extended path, as NtSetInformationFile takes it in a
// rename: "\\?\C:\a" becomes "\??\C:\a". Other paths come back unchanged.
std::wstring nativePath(std::wstring_view extended);

// The length of the root that starts path, with either separator: a drive
// ("C:" or "C:\"), the current drive's root ("\"), a share
// ("\\server\share\"), or an extended or device prefix with what it
// names ("\\?\C:\", "\\?\UNC\server\share\", "\\.\COM1"); 0 when the
// path is relative.
std::size_t rootLength(std::string_view path);

// The name Windows gives a file opened as name (the last part of a path):
// without its trailing blanks and dots.
std::string fileSystemName(std::string_view name);

// Whether name (the last part of a path) opens a device wherever it stands:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9 and LPT1-LPT9 (the digits
// 1, 2 and 3 also as superscripts), in any case, with or without an
// extension, with blanks before the extension or trailing colons.
bool isDeviceName(std::string_view name);

// The system's message text (UTF-8) made to end a line exactly once: any
// trailing CR, LF, blanks and full stops (ASCII, ideographic or full-width)
// removed, whatever the language.
std::string trimmedMessage(std::string text);

// What a file's access-control list says, as far as a copy of it cares.
struct AccessListFacts {
    bool present = false;                  // the file has a list (without one, everyone may do anything)
    bool isProtected = false;              // the list takes no entries from the folder
    std::vector<std::uint8_t> entryFlags;  // each entry's flags
};

// Whether a copy must be created with the source's own list rather than
// take its new folder's: when the source's list was set on it (it is
// protected, or holds an entry that was not inherited), the folder's
// entries would let in whoever the source keeps out.
bool copyKeepsAccessList(const AccessListFacts& source);

// The flag that marks an inherited entry (INHERITED_ACE).
inline constexpr std::uint8_t inheritedEntry = 0x10;

}  // namespace fsnap::platform::windows
