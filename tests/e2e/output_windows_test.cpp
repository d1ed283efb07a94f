// SPDX-License-Identifier: MIT
// What fsnap prints on Windows: its own bytes, never passed through the C
// runtime's text mode or a code page, and the system's texts in the user's
// language, with one LF at the end of the line.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/platform.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::runFsnap;
using test::writeFile;

using Output = test::InFreshFolder;

// Redirected output is fsnap's bytes as they are: LF without CR, and UTF-8
// untouched by any code page.
TEST_F(Output, RedirectedOutputIsTheBytesWithLfOnly) {
    const std::string name = "caf\xC3\xA9.txt";
    writeFile(fs::u8path(name), "x");
    writeFile("a.txt", "a");
    writeFile("._", "a.txt\r\n" + name + "\r\n");
    const auto run = runFsnap({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 a.txt\n1 " + name + "\n");
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

// A Japanese system's text ends in an ideographic full stop, CR and LF; the
// line still ends in one LF. Run by its own test entry with LC_ALL set to
// ja_JP.UTF-8, which Wine takes as the user's language and hands on to fsnap.
TEST_F(Output, ErrorLineInJapaneseEndsInOneLf) {
    const char* locale = std::getenv("LC_ALL");
    if (PRIMARYLANGID(::GetUserDefaultUILanguage()) != LANG_JAPANESE) {
        ASSERT_FALSE(locale != nullptr && std::string(locale).starts_with("ja"))
            << "LC_ALL=" << locale << " did not give a Japanese user language";
        GTEST_SKIP() << "the user's language is not Japanese";
    }
    const auto run = runFsnap({"missing.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fsnap: cannot read 'missing.txt': " +
                           platform::errorText({ERROR_FILE_NOT_FOUND, std::system_category()}) + "\n");
    EXPECT_GT(run.err.find("\xE3\x81"), run.err.find("': "));  // the reason is in Japanese
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_FALSE(run.err.ends_with("\xE3\x80\x82\n")) << run.err;
}

}  // namespace
}  // namespace fsnap
