// SPDX-License-Identifier: MIT
// fsnap.exe on Windows: what only Windows can get wrong. The command line is
// split from one text, names become UTF-16, files are opened with share
// modes, and output must not pass through the C runtime's text mode.
#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "access_list_windows.hpp"
#include "file_bytes.hpp"
#include "files/files.hpp"
#include "platform/platform.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "stamp.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

std::string systemText(DWORD code) {
    return platform::errorText({static_cast<int>(code), std::system_category()});
}

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

class Windows : public testing::Test {
protected:
    test::ScopedTempDir dir_;
};

// Redirected output is fsnap's bytes as they are: LF without CR, and UTF-8
// untouched by any code page.
TEST_F(Windows, RedirectedOutputIsTheBytesWithLfOnly) {
    const std::string name = "caf\xC3\xA9.txt";
    writeFile(fs::u8path(name), "x");
    writeFile("a.txt", "a");
    writeFile("._", "a.txt\r\n" + name + "\r\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 " + name + "\n");
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

// Every byte that begins no well-formed UTF-8 sequence becomes one U+FFFD in
// the names fsnap makes; the progress line keeps the bytes as they were.
TEST_F(Windows, InvalidUtf8BecomesReplacementCharacters) {
    const struct {
        std::string name;    // as written in the watch list
        std::string onDisk;  // the file system's name, in UTF-8
    } cases[] = {
        {"a\xFF"
         "b.txt",
         "a" + replacement + "b.txt"},
        {"c\xE2\x82"
         "d.txt",
         "c" + replacement + replacement + "d.txt"},  // cut short
        {"e\xC0\xAF"
         "f.txt",
         "e" + replacement + replacement + "f.txt"},  // overlong
        {"g\xED\xA0\x80"
         "h.txt",
         "g" + replacement + replacement + replacement + "h.txt"},  // a surrogate
        {"i\xF4\x90\x80\x80"
         "j.txt",
         "i" + replacement + replacement + replacement + replacement + "j.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onDisk);
        writeFile(fs::u8path(c.onDisk), "data");
        writeFile("._", c.name + "\n");
        const auto run = runFsnap({});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "0 " + c.name + "\n");
        const Names files = listFolder(fs::u8path("_" + c.onDisk));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files[0].ends_with("_" + c.onDisk)) << files[0];
        EXPECT_EQ(readFile(fs::u8path("_" + c.onDisk + "/" + files[0])), "data");
    }
}

// The command line is one text that fsnap splits itself: quotes and
// backslashes must come back as they were sent. A double quote cannot stand
// in a Windows file name, so the source cannot be opened, and the message
// shows the name as fsnap understood it.
TEST_F(Windows, ArgumentsKeepQuotesAndBackslashes) {
    for (const std::string name : {"a\"b", "say \"hi\"", "a\\\"b", "a\\\\\"b", "\"", "x\" y"}) {
        SCOPED_TRACE(name);
        const auto run = runFsnap({name});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.starts_with("fsnap: cannot read '" + name + "': ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(listFolder("."), Names{});
    }
}

// A device name opens a device wherever it stands, with any extension: each
// is refused at once (a run that hung would be ended by the test runner and
// fail), nothing is made for it, and the run goes on.
TEST_F(Windows, DeviceNamesAreRefusedAtOnce) {
    writeFile("a.txt", "a");
    for (const std::string name : {"CON", "con", "PRN", "AUX", "NUL", "nul.txt", "aux.txt", "Con.Log", "COM1",
                                   "com9.txt", "LPT1", "lpt9", "nul .txt", "NUL...", "CONIN$", "conout$"}) {
        SCOPED_TRACE(name);
        writeFile("._", name + "\na.txt\n");
        const auto run = runFsnap({});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "0 " + name + "\n1 a.txt\n");
        EXPECT_TRUE(run.err.starts_with("fsnap: cannot snapshot '" + name + "': ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(listFolder("."), (Names{"._", "_a.txt", "a.txt"}));
    }
}

// A snapshot's path is longer than the classic 260 characters as soon as the
// name is long: folder, stamp and name again.
TEST_F(Windows, SnapshotPathLongerThanMaxPath) {
    const std::string name = std::string(200, 'n') + ".txt";
    writeFile(name, "long");
    const auto run = runFsnap({name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Names files = listFolder("_" + name);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readFile("_" + name + "/" + files[0]), "long");
}

TEST_F(Windows, EmptyArgumentNamesNoFile) {
    const auto run = runFsnap({""});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fsnap: cannot snapshot '': " + make_error_code(Error::noFileName).message() + "\n");
    EXPECT_EQ(listFolder("."), Names{});
}

// Another program holds the source open: fsnap takes no lock of its own, so
// it reads alongside any program that shares the file; only one that allows
// no sharing at all keeps it out, and then no snapshot is left.
TEST_F(Windows, SourceOpenElsewhere) {
    writeFile("a.txt", "being edited");
    const struct {
        DWORD share;
        bool snapshotMade;
    } cases[] = {
        {FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        fs::remove_all("_a.txt");
        const HANDLE held = ::CreateFileW(L"a.txt", GENERIC_READ | GENERIC_WRITE, c.share, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const auto run = runFsnap({"a.txt"});
        ::CloseHandle(held);
        if (c.snapshotMade) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            const Names files = listFolder("_a.txt");
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(readFile("_a.txt/" + files[0]), "being edited");
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "fsnap: cannot read 'a.txt': " + systemText(ERROR_SHARING_VIOLATION) + "\n");
            EXPECT_EQ(listFolder("_a.txt"), Names{});
        }
    }
}

// The stamp is read from the local clock (the clock cannot be frozen here):
// its date is the local date of the run, shifted.
TEST_F(Windows, StampIsTheLocalDate) {
    writeFile("a.txt", "a");
    SYSTEMTIME before{};
    ::GetLocalTime(&before);
    const auto run = runFsnap({"a.txt"});
    SYSTEMTIME after{};
    ::GetLocalTime(&after);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Names files = listFolder("_a.txt");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        files[0],
        std::regex(
            R"(\d\d\.(0[1-9]|1[0-2])\.(0[1-9]|[12]\d|3[01])\.([01]\d|2[0-3])\.[0-5]\d\.[0-5]\d_a\.txt)")))
        << files[0];
    const auto date = [](const SYSTEMTIME& t) {
        return formatStamp(platform::LocalTime{t.wYear, t.wMonth, t.wDay, 0, 0, 0}).substr(0, 8);
    };
    const std::string stampDate = files[0].substr(0, 8);
    EXPECT_TRUE(stampDate == date(before) || stampDate == date(after)) << files[0];
}

// A file with an access list of its own gives a snapshot with that list;
// under Wine the list is the Unix mode (owner alone here, 0600 and the like).
TEST_F(Windows, SnapshotKeepsTheSourcesOwnAccessList) {
    writeFile("private.txt", "secret");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;FA;;;OW)(A;;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr));
    const bool set = ::SetFileSecurityW(L"private.txt", DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    ASSERT_TRUE(set) << ::GetLastError();
    writeFile("open.txt", "open");
    ASSERT_EQ(runFsnap({"private.txt"}).exitCode, 0);
    ASSERT_EQ(runFsnap({"open.txt"}).exitCode, 0);
    const Names files = listFolder("_private.txt");
    ASSERT_EQ(files.size(), 1u);
    const std::string snapshotList = test::accessList(fs::path("_private.txt/" + files[0]).wstring());
    EXPECT_EQ(snapshotList, test::accessList(L"private.txt"));
    const Names others = listFolder("_open.txt");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_NE(snapshotList, test::accessList(fs::path("_open.txt/" + others[0]).wstring()));
}

// A Japanese system's text ends in an ideographic full stop, CR and LF; the
// line still ends in one LF. Run by its own test entry with LC_ALL set to
// ja_JP.UTF-8, which Wine takes as the user's language and hands on to fsnap.
TEST_F(Windows, ErrorLineInJapaneseEndsInOneLf) {
    const char* locale = std::getenv("LC_ALL");
    if (PRIMARYLANGID(::GetUserDefaultUILanguage()) != LANG_JAPANESE) {
        ASSERT_FALSE(locale != nullptr && std::string(locale).starts_with("ja"))
            << "LC_ALL=" << locale << " did not give a Japanese user language";
        GTEST_SKIP() << "the user's language is not Japanese";
    }
    const auto run = runFsnap({"missing.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fsnap: cannot read 'missing.txt': " + systemText(ERROR_FILE_NOT_FOUND) + "\n");
    EXPECT_GT(run.err.find("\xE3\x81"), run.err.find("': "));  // the reason is in Japanese
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_FALSE(run.err.ends_with("\xE3\x80\x82\n")) << run.err;
}

}  // namespace
}  // namespace fsnap
