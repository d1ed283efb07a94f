// SPDX-License-Identifier: MIT
// The watch list read from a FIFO whose writer hands its bytes over piece by
// piece, each piece only after the one before was read: every read then
// returns exactly one piece, so a byte-order mark or a UTF-16 unit split
// between reads must come out as if the file had been read at once.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/watchlist.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

using Lines = std::vector<std::string>;

// Waits until the reader has taken every byte out of the FIFO; false after a
// generous deadline.
bool drained(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) == -1) return false;
        if (waiting == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(ReadLinesInPieces, MarksAndUnitsSplitBetweenReads) {
    const struct {
        const char* title;
        std::vector<std::string> pieces;
        Lines lines;
    } cases[] = {
        {"UTF-8 mark 1+2",
         {"\xEF",
          "\xBB\xBF"
          "a\n"},
         {"a"}},
        {"UTF-8 mark 2+1",
         {"\xEF\xBB",
          "\xBF"
          "a\n"},
         {"a"}},
        {"UTF-8 mark 1+1+1", {"\xEF", "\xBB", "\xBF", "a"}, {"a"}},
        {"UTF-8 mark start, then no mark",
         {"\xEF", "a\n"},
         {"\xEF"
          "a"}},
        {"UTF-8 mark cut by the end", {"\xEF", "\xBB"}, {"\xEF\xBB"}},
        {"UTF-16 mark 1+1",
         {"\xFF", std::string("\xFE"
                              "a\0\n\0",
                              5)},
         {"a"}},
        {"UTF-16 unit split",
         {"\xFF\xFE"
          "a",
          std::string("\0\n\0", 3)},
         {"a"}},
        {"UTF-16 surrogate pair split", {"\xFF\xFE=\xD8", "\xC4\xDC"}, {"\xF0\x9F\x93\x84"}},
        {"UTF-16 pair split inside a unit", {"\xFF\xFE=", "\xD8\xC4", "\xDC"}, {"\xF0\x9F\x93\x84"}},
    };
    test::ScopedTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_EQ(::mkfifo("._", 0600), 0) << std::strerror(errno);
        std::error_code error;
        Lines lines;
        std::thread reader([&] { lines = readLines("._", error); });
        // Opening blocks until the reader has opened its end.
        const int writer = ::open("._", O_WRONLY | O_CLOEXEC);
        bool allRead = writer != -1;
        for (const auto& piece : c.pieces) {
            if (!allRead) break;
            allRead = ::write(writer, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size()) &&
                      drained(writer);
        }
        if (writer != -1) ::close(writer);
        reader.join();
        ::unlink("._");
        ASSERT_TRUE(allRead) << "the pieces did not reach the reader one by one";
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace fsnap
