// SPDX-License-Identifier: MIT
// Names as Windows users write them: backslashes, drive letters, either
// separator mixed, trailing blanks and dots that Windows drops, device
// names, and watch lists as cmd and PowerShell write them.
#include <windows.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

using test::stampPattern;
using test::utf8;

// The UTF-16 little-endian bytes, with their mark, that Windows
// PowerShell 5.1 writes for text.
std::string utf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class WindowsNames : public testing::Test {
protected:
    // The folder holds exactly one snapshot of file, with bytes; the folder
    // is then removed for the next case.
    static void expectOneSnapshot(const std::string& folder, const std::string& file,
                                  const std::string& bytes) {
        const Names files = listFolder(fs::u8path(folder));
        ASSERT_EQ(files.size(), 1u) << folder;
        EXPECT_TRUE(std::regex_match(files[0], std::regex(stampPattern + "_" + file))) << files[0];
        EXPECT_EQ(readFile(fs::u8path(folder) / fs::u8path(files[0])), bytes);
        fs::remove_all(fs::u8path(folder));
    }

    test::ScopedTempDir dir_;
};

TEST_F(WindowsNames, BackslashesDrivesAndMixedSeparators) {
    fs::create_directories("docs/sub");
    writeFile("docs/plan.md", "plan");
    writeFile("docs/sub/a.txt", "a");
    writeFile("top.txt", "top");
    const std::string here = utf8(fs::current_path());  // C:\...\fsnap-test-N
    const std::string drive = utf8(fs::current_path().root_name());
    ASSERT_EQ(drive.size(), 2u) << here;
    const struct {
        std::string name;
        std::string folder;  // where its one snapshot must be
        std::string file;
        std::string bytes;
    } cases[] = {
        {"docs\\plan.md", "docs/_plan.md", "plan.md", "plan"},
        {".\\docs\\sub\\a.txt", "docs/sub/_a.txt", "a.txt", "a"},
        {"docs/sub\\a.txt", "docs/sub/_a.txt", "a.txt", "a"},
        {"docs\\sub/..\\plan.md", "docs/_plan.md", "plan.md", "plan"},
        {here + "\\docs\\plan.md", "docs/_plan.md", "plan.md", "plan"},
        {here + "/docs\\sub/a.txt", "docs/sub/_a.txt", "a.txt", "a"},
        // A drive without a separator: relative to that drive's current
        // folder, which is this one.
        {drive + "top.txt", "_top.txt", "top.txt", "top"},
        {drive + "docs\\plan.md", "docs/_plan.md", "plan.md", "plan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runFsnap({c.name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expectOneSnapshot(c.folder, c.file, c.bytes);
    }
    EXPECT_EQ(listFolder("."), (Names{"docs", "top.txt"}));
    EXPECT_EQ(listFolder("docs"), (Names{"plan.md", "sub"}));
    EXPECT_EQ(listFolder("docs/sub"), Names{"a.txt"});
}

// Windows drops trailing blanks and dots from the last part of a name, so
// the file, its snapshot folder and its snapshots all go without them; the
// progress line shows the entry as written.
TEST_F(WindowsNames, TrailingBlanksAndDotsAreDropped) {
    fs::create_directory("docs");
    writeFile("a.txt", "a");
    writeFile("docs/b.txt", "b");
    // cmd's `echo a.txt > ._` writes the blank before the line end.
    writeFile("._", "a.txt \r\ndocs\\b.txt.\r\na.txt. .\r\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt \n1 docs\\b.txt.\n2 a.txt. .\n");
    // Both entries of a.txt lead to its folder (one name when they fall in
    // one second, two otherwise; the clock cannot be frozen here).
    const Names snapshots = listFolder("_a.txt");
    EXPECT_TRUE(!snapshots.empty() && snapshots.size() <= 2) << snapshots.size();
    for (const auto& snapshot : snapshots) {
        EXPECT_TRUE(std::regex_match(snapshot, std::regex(stampPattern + "_a\\.txt"))) << snapshot;
        EXPECT_EQ(readFile("_a.txt/" + snapshot), "a");
    }
    fs::remove_all("_a.txt");
    expectOneSnapshot("docs/_b.txt", "b.txt", "b");
    EXPECT_EQ(listFolder("."), (Names{"._", "a.txt", "docs"}));
}

// Windows PowerShell 5.1 writes lists as UTF-16 with a byte-order mark.
TEST_F(WindowsNames, Utf16WatchList) {
    fs::create_directory("docs");
    writeFile("a.txt", "a");
    writeFile("docs/b.txt", "b");
    writeFile("._", utf16("a.txt\r\ndocs\\b.txt\r\n"));
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 docs\\b.txt\n");
    expectOneSnapshot("_a.txt", "a.txt", "a");
    expectOneSnapshot("docs/_b.txt", "b.txt", "b");
}

// A device name stands for the device in every folder and with every
// extension: it is refused before anything is opened, so nothing hangs
// and no empty "snapshot" of a device is made.
TEST_F(WindowsNames, DeviceNamesAreRefused) {
    fs::create_directory("docs");
    writeFile("a.txt", "a");
    const Names devices{"aux",  "CON",     "nul",        "Prn",  "COM1",
                        "lpt9", "aux.txt", "NUL.tar.gz", "con ", "docs\\com3.log"};
    Names args = devices;
    args.push_back("a.txt");
    const auto run = runFsnap(args);
    EXPECT_EQ(run.exitCode, 1);
    std::string err;
    for (const auto& name : devices)
        err += "fsnap: cannot snapshot '" + name + "': is a device name, not a file\n";
    EXPECT_EQ(run.err, err);
    expectOneSnapshot("_a.txt", "a.txt", "a");
    EXPECT_EQ(listFolder("."), (Names{"a.txt", "docs"}));
    EXPECT_EQ(listFolder("docs"), Names{});
}

TEST_F(WindowsNames, NamesOfNoFileAreRefused) {
    fs::create_directory("docs");
    const std::string drive = utf8(fs::current_path().root_name());
    const Names names{"docs\\", "docs\\.", "...", " ", drive, drive + "\\", "docs\\..\\"};
    const auto run = runFsnap(names);
    EXPECT_EQ(run.exitCode, 1);
    std::string err;
    for (const auto& name : names)
        err += "fsnap: cannot snapshot '" + name + "': names a folder, not a file\n";
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(listFolder("."), Names{"docs"});
    EXPECT_EQ(listFolder("docs"), Names{});
}

}  // namespace
}  // namespace fsnap
