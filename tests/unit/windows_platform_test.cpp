// SPDX-License-Identifier: MIT
// The Windows platform layer against the real system (or Wine): files held
// by other programs, pending files that an interrupt or a kill must not
// leave behind, long and unusual path forms, protection copied from the
// source, and message texts in another language.
#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "access_list_windows.hpp"
#include "file_bytes.hpp"
#include "messages.hpp"
#include "platform/error_text.hpp"
#include "platform/file.hpp"
#include "platform/folder.hpp"
#include "platform/names.hpp"
#include "platform/pending.hpp"
#include "scoped_temp_dir.hpp"
#include "windows_helper.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::accessList;
using test::currentUser;
using test::listFolder;
using test::Program;
using test::readFile;
using test::writeFile;
using Names = std::vector<std::string>;

std::error_code systemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

// Writes bytes into a new pending file in folder and syncs it.
void fillPending(platform::PendingFile& pending, const platform::Folder& folder, const std::string& bytes) {
    ASSERT_FALSE(pending.create(folder, 0666));
    std::size_t written = 0;
    ASSERT_FALSE(platform::writeAll(pending.file(), bytes.data(), bytes.size(), written));
    ASSERT_FALSE(platform::syncFile(pending.file()));
}

// The helper holds path as a scanner does; returns once it has it open.
void expectHeld(Program& holder) { ASSERT_EQ(holder.readLine(), "held"); }

class WindowsPlatform : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory("snaps");
        ASSERT_FALSE(platform::openFolder("snaps", snaps_));
    }
    test::ScopedTempDir dir_;
    // Closed before the folder is removed, which it holds in place.
    platform::Folder snaps_;
};

// A scanner that holds the snapshot's name for a moment, sharing neither its
// removal nor its renaming, only delays the replacement.
TEST_F(WindowsPlatform, PublishWaitsForAProgramThatHoldsTheName) {
    writeFile("snaps/a.txt", "the earlier snapshot");
    Program holder(test::windowsHelper(), {"hold", "snaps\\a.txt", "300"});
    ASSERT_NO_FATAL_FAILURE(expectHeld(holder));
    platform::PendingFile pending;
    ASSERT_NO_FATAL_FAILURE(fillPending(pending, snaps_, "the new snapshot"));
    const auto ec = pending.publish("a.txt", true);
    EXPECT_FALSE(ec) << platform::errorText(ec);
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(listFolder("snaps"), Names{"a.txt"});
    EXPECT_EQ(readFile("snaps/a.txt"), "the new snapshot");
}

// One that keeps holding it: after about two seconds the failure names the
// cause in plain words, the earlier file is intact, and the pending file
// goes when it is discarded.
TEST_F(WindowsPlatform, PublishGivesUpOnAProgramThatKeepsTheName) {
    writeFile("snaps/a.txt", "the earlier snapshot");
    Program holder(test::windowsHelper(), {"hold", "snaps\\a.txt", "60000"});
    ASSERT_NO_FATAL_FAILURE(expectHeld(holder));
    platform::PendingFile pending;
    ASSERT_NO_FATAL_FAILURE(fillPending(pending, snaps_, "the new snapshot"));
    const auto ec = pending.publish("a.txt", true);
    EXPECT_EQ(ec, systemError(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(reasonText(ec), "the file is open in another program");
    EXPECT_FALSE(pending.discard());
    holder.kill();
    EXPECT_EQ(listFolder("snaps"), Names{"a.txt"});
    EXPECT_EQ(readFile("snaps/a.txt"), "the earlier snapshot");
}

// Publishing over a file (ReplaceFileW) waits for a scanner that holds the
// file for a moment, sharing neither its removal nor its renaming.
TEST_F(WindowsPlatform, PublishOverWaitsForAProgramThatHoldsTheFile) {
    writeFile("snaps/a.txt", "the file as it was");
    Program holder(test::windowsHelper(), {"hold", "snaps\\a.txt", "300"});
    ASSERT_NO_FATAL_FAILURE(expectHeld(holder));
    platform::PendingFile pending;
    ASSERT_NO_FATAL_FAILURE(fillPending(pending, snaps_, "the restored bytes"));
    const auto ec = pending.publishOver("a.txt");
    EXPECT_FALSE(ec) << platform::errorText(ec);
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(listFolder("snaps"), Names{"a.txt"});
    EXPECT_EQ(readFile("snaps/a.txt"), "the restored bytes");
    const DWORD attributes = ::GetFileAttributesW(L"snaps\\a.txt");
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// One that keeps holding it: the failure names the cause, the file is
// intact, and the pending file, closed by then, goes when it is discarded.
TEST_F(WindowsPlatform, PublishOverGivesUpOnAProgramThatKeepsTheFile) {
    writeFile("snaps/a.txt", "the file as it was");
    Program holder(test::windowsHelper(), {"hold", "snaps\\a.txt", "60000"});
    ASSERT_NO_FATAL_FAILURE(expectHeld(holder));
    platform::PendingFile pending;
    ASSERT_NO_FATAL_FAILURE(fillPending(pending, snaps_, "the restored bytes"));
    const auto ec = pending.publishOver("a.txt");
    EXPECT_EQ(ec, systemError(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(pending.discard());
    holder.kill();
    EXPECT_EQ(listFolder("snaps"), Names{"a.txt"});
    EXPECT_EQ(readFile("snaps/a.txt"), "the file as it was");
}

// A read-only file is not replaced (ReplaceFileW refuses it), and the error
// says it is read-only; this is seen
// while the pending file is still open, so that it goes when discarded.
TEST_F(WindowsPlatform, PublishOverRefusesAReadOnlyFile) {
    writeFile("snaps/a.txt", "the file as it was");
    ASSERT_TRUE(::SetFileAttributesW(L"snaps\\a.txt", FILE_ATTRIBUTE_READONLY));
    platform::PendingFile pending;
    ASSERT_NO_FATAL_FAILURE(fillPending(pending, snaps_, "the restored bytes"));
    const auto ec = pending.publishOver("a.txt");
    EXPECT_EQ(ec, systemError(ERROR_FILE_READ_ONLY));
    EXPECT_FALSE(pending.discard());
    ::SetFileAttributesW(L"snaps\\a.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(listFolder("snaps"), Names{"a.txt"});
    EXPECT_EQ(readFile("snaps/a.txt"), "the file as it was");
}

// Removing a file that a scanner holds for a moment waits for it too.
TEST_F(WindowsPlatform, RemovalWaitsForAProgramThatHoldsTheFile) {
    writeFile("snaps/.fsnap-left.tmp", "left behind");
    Program holder(test::windowsHelper(), {"hold", "snaps\\.fsnap-left.tmp", "300"});
    ASSERT_NO_FATAL_FAILURE(expectHeld(holder));
    const auto ec = platform::removeFile("snaps/.fsnap-left.tmp");
    EXPECT_FALSE(ec) << platform::errorText(ec);
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(listFolder("snaps"), Names{});
}

// A pending file cannot be held against its renaming or removal at all: fsnap
// keeps the right to both, so any other program must share them.
TEST_F(WindowsPlatform, PendingFileCannotBeHeldAgainstItsRenaming) {
    platform::PendingFile pending;
    ASSERT_NO_FATAL_FAILURE(fillPending(pending, snaps_, "bytes"));
    const Names files = listFolder("snaps");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].starts_with(".fsnap-")) << files[0];
    Program holder(test::windowsHelper(), {"hold", "snaps\\" + files[0], "60000"});
    EXPECT_EQ(holder.readLine(), "cannot open, error " + std::to_string(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(pending.publish("a.txt", false));
    EXPECT_EQ(listFolder("snaps"), Names{"a.txt"});
}

// Until it is published, the pending file is hidden and is removed by the
// system itself when its handle closes: a killed process leaves nothing.
TEST_F(WindowsPlatform, KilledProcessLeavesNoPendingFile) {
    Program child(test::windowsHelper(), {"pending", "snaps"});
    ASSERT_EQ(child.readLine(), "pending");
    const Names files = listFolder("snaps");
    ASSERT_EQ(files.size(), 1u);
    const DWORD attributes = ::GetFileAttributesW(fs::path("snaps/" + files[0]).c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    child.kill();
    EXPECT_EQ(listFolder("snaps"), Names{});
}

// The published snapshot is an ordinary file: not hidden.
TEST_F(WindowsPlatform, PublishedFileIsNotHidden) {
    platform::PendingFile pending;
    ASSERT_NO_FATAL_FAILURE(fillPending(pending, snaps_, "bytes"));
    ASSERT_FALSE(pending.publish("a.txt", false));
    const DWORD attributes = ::GetFileAttributesW(L"snaps\\a.txt");
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(readFile("snaps/a.txt"), "bytes");
}

// The test's own console, so that console events reach the helper and not
// whatever started the tests; the test itself lets them pass.
class ConsoleEvents : public WindowsPlatform {
protected:
    void SetUp() override {
        WindowsPlatform::SetUp();
        ::FreeConsole();
        ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
        ::SetConsoleCtrlHandler(ignore, TRUE);
    }
    void TearDown() override { ::SetConsoleCtrlHandler(ignore, FALSE); }

    static BOOL WINAPI ignore(DWORD /*event*/) { return TRUE; }

    // The exit code of a program without a handler of its own, ended by
    // event; nullopt where the system cannot send that event.
    static std::optional<long> endedByDefault(DWORD event) {
        writeFile("held.txt", "x");
        Program plain(test::windowsHelper(), {"hold", "held.txt", "60000"});
        EXPECT_EQ(plain.readLine(), "held");
        if (!::GenerateConsoleCtrlEvent(event, 0)) return std::nullopt;
        return plain.wait();
    }
};

// Ctrl+C and Ctrl+Break remove the pending file, and the process then ends
// as it would have without fsnap's handler. (Wine 8 sends Ctrl+C only; the
// handler treats every console event alike.)
TEST_F(ConsoleEvents, InterruptLeavesNoPendingFile) {
    int sent = 0;
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        SCOPED_TRACE(event);
        const auto expected = endedByDefault(event);
        if (!expected) continue;
        ++sent;
        Program child(test::windowsHelper(), {"pending", "snaps"});
        ASSERT_EQ(child.readLine(), "pending");
        ASSERT_EQ(listFolder("snaps").size(), 1u);
        ASSERT_TRUE(::GenerateConsoleCtrlEvent(event, 0)) << ::GetLastError();
        EXPECT_EQ(child.wait(), *expected);
        EXPECT_EQ(listFolder("snaps"), Names{});
    }
    EXPECT_GT(sent, 0) << "no console event could be sent";
}

// Every path goes to the system in its full, extended form, whatever form it
// was given in and however long it is.
TEST_F(WindowsPlatform, PathFormsAndLongPaths) {
    // Removed here: the test's own file system library stops at MAX_PATH.
    struct Tree {
        std::vector<std::string> folders;
        ~Tree() {
            if (!folders.empty()) platform::removeFile(folders.back() + "/f.txt");
            for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
                platform::removeDirectory(*folder);
        }
    } tree;
    std::string deep = "snaps";
    for (int level = 0; level < 6; ++level) {
        deep += "/" + std::string(60, static_cast<char>('a' + level));
        ASSERT_FALSE(platform::makeDirectory(deep)) << deep;
        tree.folders.push_back(deep);
    }
    ASSERT_GT(deep.size(), std::size_t{MAX_PATH});
    platform::Folder deepFolder;
    ASSERT_FALSE(platform::openFolder(deep, deepFolder));
    platform::PendingFile pending;
    ASSERT_NO_FATAL_FAILURE(fillPending(pending, deepFolder, "deep bytes"));
    ASSERT_FALSE(pending.publish("f.txt", false));
    deepFolder.close();

    wchar_t full[MAX_PATH];
    ASSERT_NE(::GetFullPathNameW(L"snaps", MAX_PATH, full, nullptr), 0u);
    const std::string snaps = fs::path(full).string();
    std::string backslashed = deep;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    for (const std::string& path :
         {deep + "/f.txt", ".\\" + backslashed + "\\f.txt", deep + "/x/../f.txt", deep + "/./f.txt",
          deep + "\\f.txt. .", snaps + backslashed.substr(5) + "\\f.txt",
          "\\\\?\\" + snaps + backslashed.substr(5) + "\\f.txt"}) {
        SCOPED_TRACE(path);
        platform::File file;
        ASSERT_FALSE(platform::openForReading(path, file));
        char bytes[32];
        std::size_t count = 0;
        ASSERT_FALSE(platform::read(file, bytes, sizeof bytes, count));
        EXPECT_EQ(std::string(bytes, count), "deep bytes");
    }
}

// The name the system keeps for a file given as name is the one
// fileSystemName gives: GetFullPathNameW applies the system's own rule.
TEST(WindowsNames, FileSystemNameIsTheSystems) {
    for (const std::string name :
         {"a.txt", "a.txt ", "a.txt. .", "a.txt...", " a.txt", "a .txt", "a..b", "a. b ."}) {
        SCOPED_TRACE("[" + name + "]");
        wchar_t full[MAX_PATH];
        const std::wstring wide = L"C:\\folder\\" + fs::path(name).wstring();
        ASSERT_NE(::GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr), 0u);
        EXPECT_EQ(fs::path(full).filename().string(), platform::fileSystemName(name));
    }
}

// What tells a change is what the handle reports: another program's rewrite
// of the same size still changes the times.
TEST_F(WindowsPlatform, StateSeesARewriteOfTheSameSize) {
    writeFile("a.txt", "first");
    platform::File file;
    ASSERT_FALSE(platform::openSource("a.txt", file));
    platform::FileState before;
    ASSERT_FALSE(platform::stateOf(file, before));
    EXPECT_EQ(before.kind, platform::FileKind::regular);
    EXPECT_EQ(before.size, 5u);
    const HANDLE writer = ::CreateFileW(L"a.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const bool wrote = ::WriteFile(writer, "other", 5, &written, nullptr);
    ::CloseHandle(writer);
    ASSERT_TRUE(wrote);
    platform::FileState after;
    ASSERT_FALSE(platform::stateOf(file, after));
    EXPECT_EQ(after.size, 5u);
    EXPECT_GT(after.modified, before.modified);
    EXPECT_GE(after.changed, after.modified);
}

// A pipe or a console opens but is no file: its kind says so, without
// asking it for sizes it does not have.
TEST(WindowsKinds, NonDiskFilesHaveTheirKind) {
    platform::File nul;
    ASSERT_FALSE(platform::openSource("NUL", nul));
    platform::FileState state;
    ASSERT_FALSE(platform::stateOf(nul, state));
    EXPECT_EQ(state.kind, platform::FileKind::device);

    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
    ::CloseHandle(write);
    platform::File pipe;
    pipe.adopt(reinterpret_cast<std::intptr_t>(read));
    ASSERT_FALSE(platform::stateOf(pipe, state));
    EXPECT_EQ(state.kind, platform::FileKind::fifo);
}

// A source whose access list was set on it (here: its user alone) gives a
// pending file with that list from the start, not the folder's.
TEST_F(WindowsPlatform, PendingFileTakesTheSourcesOwnAccessList) {
    writeFile("private.txt", "secret");
    const std::string user = currentUser();
    ASSERT_FALSE(user.empty());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
        ("D:P(A;;FA;;;" + user + ")").c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    const bool set = ::SetFileSecurityW(L"private.txt", DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    ASSERT_TRUE(set) << ::GetLastError();
    const std::string sourceList = accessList(L"private.txt");

    platform::File source;
    ASSERT_FALSE(platform::openSource("private.txt", source));
    platform::PendingFile likeSource;
    ASSERT_FALSE(likeSource.create(snaps_, source));
    ASSERT_FALSE(likeSource.publish("private.txt", false));
    platform::PendingFile plain;
    ASSERT_FALSE(plain.create(snaps_, 0666));
    ASSERT_FALSE(plain.publish("plain.txt", false));

    EXPECT_EQ(accessList(L"snaps\\private.txt"), sourceList);
    // What a file the source's list was not copied to gets instead.
    EXPECT_NE(accessList(L"snaps\\plain.txt"), sourceList);
}

// The system's text in the user's language ends a line once: Windows' (and
// Wine's) Japanese texts end in an ideographic full stop, CR and LF.
// Run by its own test entry with LC_ALL=ja_JP.UTF-8, which Wine takes as the
// user's language (on Windows: a Japanese display language).
TEST(WindowsErrorText, EndsALineOnceInJapanese) {
    constexpr DWORD japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
    const char* locale = std::getenv("LC_ALL");
    const bool askedForJapanese = locale != nullptr && std::string(locale).starts_with("ja");
    if (PRIMARYLANGID(::GetUserDefaultUILanguage()) != LANG_JAPANESE) {
        ASSERT_FALSE(askedForJapanese) << "LC_ALL=" << locale << " did not give a Japanese user language";
        GTEST_SKIP() << "the user's language is not Japanese";
    }
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        ERROR_FILE_NOT_FOUND, japanese, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0) GTEST_SKIP() << "this system has no Japanese message texts";
    const std::u8string u8 = fs::path(std::wstring(buffer, length)).u8string();
    const std::string systemText(u8.begin(), u8.end());
    ::LocalFree(buffer);
    ASSERT_TRUE(systemText.ends_with("\xE3\x80\x82\r\n")) << systemText;

    EXPECT_EQ(platform::errorText(systemError(ERROR_FILE_NOT_FOUND)) + "\xE3\x80\x82\r\n", systemText);
}

TEST(WindowsErrorText, EndsALineOnceInEnglish) {
    const std::string text = platform::errorText(systemError(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    // Not a system error: the category's own text.
    EXPECT_EQ(platform::errorText(std::make_error_code(std::errc::invalid_argument)),
              std::make_error_code(std::errc::invalid_argument).message());
}

}  // namespace
}  // namespace fsnap
