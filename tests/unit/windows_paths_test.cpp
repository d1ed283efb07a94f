// SPDX-License-Identifier: MIT
// How the Windows platform layer spells paths and names, and how it ends
// the system's messages. These rules are pure, so they are checked on every
// build machine, not only under Windows.
#include "platform/windows_paths.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fsnap::platform::windows {
namespace {

// GetFullPathNameW's results become extended paths, which the system takes
// without a length limit and without normalising them again.
TEST(WindowsPaths, FullPathsBecomeExtended) {
    const struct {
        std::wstring full;
        std::wstring extended;
    } cases[] = {
        {L"C:\\Users\\me\\a.txt", L"\\\\?\\C:\\Users\\me\\a.txt"},
        {L"z:\\", L"\\\\?\\z:\\"},
        {L"C:\\dir\\", L"\\\\?\\C:\\dir\\"},
        {L"\\\\server\\share\\dir\\a.txt", L"\\\\?\\UNC\\server\\share\\dir\\a.txt"},
        {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share"},
        // Already extended, or device paths: as they are.
        {L"\\\\?\\C:\\a.txt", L"\\\\?\\C:\\a.txt"},
        {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        {L"\\\\.\\COM1", L"\\\\.\\COM1"},
        {L"\\\\.\\C:\\a.txt", L"\\\\.\\C:\\a.txt"},
        // Not in normal form: extending it would make the system take "..",
        // "." and "/" literally, so it stays for the system to normalise.
        {L"C:\\a\\..\\b", L"C:\\a\\..\\b"},
        {L"C:\\a\\.\\b", L"C:\\a\\.\\b"},
        {L"C:/a/b", L"C:/a/b"},
        {L"//server/share/a", L"//server/share/a"},
        // Relative paths are never full; they stay too.
        {L"a.txt", L"a.txt"},
        {L"C:a.txt", L"C:a.txt"},
        {L"\\a.txt", L"\\a.txt"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.full.begin(), c.full.end()));
        EXPECT_EQ(extendedPath(c.full), c.extended);
    }
}

TEST(WindowsPaths, OnlyTheBackslashPrefixIsExtended) {
    EXPECT_TRUE(isExtendedPath(L"\\\\?\\C:\\a"));
    EXPECT_TRUE(isExtendedPath(L"\\\\?\\UNC\\s\\h"));
    EXPECT_FALSE(isExtendedPath(L"//?/C:/a"));  // normalised by the system like any path
    EXPECT_FALSE(isExtendedPath(L"\\\\.\\C:\\a"));
    EXPECT_FALSE(isExtendedPath(L"C:\\a"));
}

TEST(WindowsPaths, NativeFormOfARenameTarget) {
    EXPECT_EQ(nativePath(L"\\\\?\\C:\\a\\b.txt"), L"\\??\\C:\\a\\b.txt");
    EXPECT_EQ(nativePath(L"\\\\?\\UNC\\server\\share\\b"), L"\\??\\UNC\\server\\share\\b");
    EXPECT_EQ(nativePath(L"C:\\a"), L"C:\\a");
}

TEST(WindowsPaths, RootLength) {
    const struct {
        std::string path;
        std::size_t length;
    } cases[] = {
        {"a.txt", 0},
        {"sub\\a.txt", 0},
        {"", 0},
        {"C:", 2},
        {"C:a.txt", 2},
        {"C:\\a.txt", 3},
        {"c:/a.txt", 3},
        {"\\a.txt", 1},
        {"/a.txt", 1},
        {"\\\\server\\share\\a.txt", 15},
        {"//server/share/a.txt", 15},
        {"\\\\server\\share", 14},
        {"\\\\?\\C:\\a.txt", 7},
        {"//?/C:/a.txt", 7},
        {"\\\\?\\UNC\\server\\share\\a.txt", 21},
        {"\\\\.\\COM1", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(rootLength(c.path), c.length);
    }
}

// Windows drops the trailing blanks and dots of the last part of a path
// when it opens a file; nothing else.
TEST(WindowsNames, FileSystemNameDropsTrailingBlanksAndDots) {
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {"a.txt", "a.txt"},
        {"a.txt ", "a.txt"},
        {"a.txt. . ", "a.txt"},
        {"a.txt...", "a.txt"},
        {" a.txt", " a.txt"},
        {"a .txt", "a .txt"},
        {"a.txt\t", "a.txt\t"},
        {"...", ""},
        {" ", ""},
        {"", ""},
        {".a", ".a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.name + "]");
        EXPECT_EQ(fileSystemName(c.name), c.kept);
    }
}

TEST(WindowsNames, DeviceNamesWhereverTheyStand) {
    for (const std::string name : {"CON",        "con",      "Prn",        "AUX",         "nul",
                                   "NUL.txt",    "aux.txt",  "con.tar.gz", "COM1",        "com9",
                                   "LPT1",       "lpt9.log", "nul ",       "nul .txt",    "NUL...",
                                   "con:",       "CONIN$",   "conout$",    "COM\xC2\xB9", "lpt\xC2\xB2.txt",
                                   "COM\xC2\xB3"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isDeviceName(name));
    }
    for (const std::string name : {"CONS", "console.txt", "nul_", "aux1", "COM0", "LPT0", "COM10", "com",
                                   "lpt", "COM\xC2\xB4", "xcon", " nul", "a.con", "_aux.txt", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isDeviceName(name));
    }
}

// Every language's text ends a line once: English ".\r\n", Japanese
// "\u3002\r\n", and a full-width full stop.
TEST(WindowsMessages, TrimmedToEndALineOnce) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"The system cannot find the file specified.\r\n", "The system cannot find the file specified"},
        {"File not found.\r\n", "File not found"},
        {"\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B"
         "\xE3\x82"
         "\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82\r\n",
         "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B"
         "\xE3\x82"
         "\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"},
        {"Zugriff verweigert\xEF\xBC\x8E \r\n", "Zugriff verweigert"},
        {"text \xE3\x80\x80\n", "text"},
        {"already clean", "already clean"},
        {"Version 1.2", "Version 1.2"},
        {".\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimmedMessage(c.text), c.trimmed);
    }
}

// A copy keeps the source's own access list only when that list was set on
// the source; a list that merely repeats the folder's lets the copy take its
// new folder's, as any new file does.
TEST(WindowsAccess, CopyKeepsAListSetOnTheSource) {
    constexpr std::uint8_t inherited = inheritedEntry;
    constexpr std::uint8_t objectInherit = 0x01;  // flags that do not matter here
    const struct {
        const char* what;
        AccessListFacts source;
        bool keep;
    } cases[] = {
        {"no list at all", {false, false, {}}, false},
        {"only inherited entries", {true, false, {inherited, inherited | objectInherit}}, false},
        {"an entry set on the file", {true, false, {inherited, 0}}, true},
        {"an entry set on the file, with other flags", {true, false, {objectInherit}}, true},
        {"inheritance turned off", {true, true, {0, 0}}, true},
        {"inheritance off and no entry: nobody but the owner", {true, true, {}}, true},
        {"an empty list that inherits", {true, false, {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(copyKeepsAccessList(c.source), c.keep);
    }
}

}  // namespace
}  // namespace fsnap::platform::windows
