// SPDX-License-Identifier: MIT
// The watch list: a plain text file of names, one per line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "files/errors.hpp"
#include "files/watchlist.hpp"
#include "platform/file.hpp"
#include "platform/names.hpp"
#include "platform/utf.hpp"

namespace fsnap {
namespace {

// Collects output in a 4 KiB buffer. After the first failed write it refuses
// all further writes and keeps that error.
class BufferedWriter {
public:
    explicit BufferedWriter(platform::File& file) : file_(file) {}

    void write(std::string_view text) {
        while (!error_ && !text.empty()) {
            if (used_ == buffer_.size()) flush();
            const std::size_t n = std::min(text.size(), buffer_.size() - used_);
            text.copy(buffer_.data() + used_, n);
            used_ += n;
            text.remove_prefix(n);
        }
    }

    // Writes what is buffered (nothing at all when the buffer is empty) and
    // returns the first error.
    std::error_code flush() {
        if (!error_ && used_ > 0) {
            std::size_t written = 0;
            error_ = platform::writeAll(file_, buffer_.data(), used_, written);
            used_ = 0;
        }
        return error_;
    }

private:
    platform::File& file_;
    std::array<char, 4096> buffer_{};
    std::size_t used_ = 0;
    std::error_code error_;
};

// Removes the one CR that may end a line.
std::string_view withoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Cuts text, handed in pieces, into lines by the line rules.
class LineSplitter {
public:
    explicit LineSplitter(std::vector<std::string>& lines) : lines_(lines) {}

    // Adds the next piece of text; false when a line grew too long.
    bool add(std::string_view data) {
        while (!data.empty()) {
            const std::size_t lf = data.find('\n');
            const std::size_t take = lf == std::string_view::npos ? data.size() : lf;
            if (pending_.size() + take > maxLineLength) return false;
            pending_.append(data.substr(0, take));
            if (lf == std::string_view::npos) break;
            lines_.emplace_back(withoutCr(pending_));
            pending_.clear();
            data.remove_prefix(lf + 1);
        }
        return true;
    }

    // Ends the text: a last line without LF counts too.
    void finish() {
        if (!pending_.empty()) lines_.emplace_back(withoutCr(pending_));
        pending_.clear();
    }

private:
    std::vector<std::string>& lines_;
    std::string pending_;  // the current line's bytes so far
};

// Byte-order marks: UTF-8's is dropped, UTF-16 little-endian's says how to
// read the rest (Windows tools write both).
constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16Mark = "\xFF\xFE";

// Whether data is the start of a mark, but shorter than it.
bool startsAMark(std::string_view data) {
    return (data.size() < utf8Mark.size() && utf8Mark.starts_with(data)) ||
           (data.size() < utf16Mark.size() && utf16Mark.starts_with(data));
}

// Turns UTF-16 little-endian bytes, handed in pieces, into UTF-8 (with the
// rules of platform::utf16ToUtf8). A last odd byte becomes U+FFFD.
class Utf16Bytes {
public:
    void decode(std::string_view bytes, std::string& out) {
        for (const char b : bytes) {
            if (!haveLow_) {
                low_ = static_cast<std::uint8_t>(b);
                haveLow_ = true;
                continue;
            }
            haveLow_ = false;
            units_.add(static_cast<char32_t>(low_ | (static_cast<std::uint8_t>(b) << 8)), out);
        }
    }

    void finish(std::string& out) {
        units_.finish(out);
        if (haveLow_) platform::appendUtf8(platform::replacementCharacter, out);
        haveLow_ = false;
    }

private:
    platform::Utf16Decoder units_;
    std::uint8_t low_ = 0;  // the first byte of a unit
    bool haveLow_ = false;
};

// The text of a watch list, as UTF-8, piece by piece: a UTF-8 mark at the
// very start is dropped, and a UTF-16 little-endian mark there means that
// the rest is UTF-16 and is turned into UTF-8.
class ListText {
public:
    explicit ListText(platform::File& file) : file_(file) {}

    // The next piece of text; empty at the end of the file.
    std::error_code next(std::string_view& piece) {
        piece = {};
        while (!ended_ && piece.empty()) {
            std::size_t count = 0;
            if (auto ec = platform::read(file_, chunk_.data() + carried_, chunk_.size() - carried_, count))
                return ec;
            ended_ = count == 0;
            std::string_view data(chunk_.data(), carried_ + count);
            carried_ = 0;
            if (atStart_) {
                // A mark may come in over two reads: keep its start and read
                // on, unless the file has ended.
                if (!ended_ && startsAMark(data)) {
                    carried_ = data.size();
                    continue;
                }
                atStart_ = false;
                if (data.starts_with(utf8Mark)) {
                    data.remove_prefix(utf8Mark.size());
                } else if (data.starts_with(utf16Mark)) {
                    data.remove_prefix(utf16Mark.size());
                    utf16_ = true;
                }
            }
            if (!utf16_) {
                piece = data;
                continue;
            }
            decoded_.clear();
            decoder_.decode(data, decoded_);
            if (ended_) decoder_.finish(decoded_);
            piece = decoded_;
        }
        return {};
    }

private:
    platform::File& file_;
    std::array<char, 65536> chunk_{};
    std::size_t carried_ = 0;  // bytes at chunk_'s start, read before
    bool atStart_ = true;
    bool ended_ = false;
    bool utf16_ = false;
    Utf16Bytes decoder_;
    std::string decoded_;
};

}  // namespace

std::vector<std::string> readLines(const std::string& path, std::error_code& error) {
    std::vector<std::string> lines;
    platform::File file;
    if ((error = platform::openForReading(path, file))) return lines;

    ListText text(file);
    LineSplitter splitter(lines);
    for (;;) {
        std::string_view piece;
        if ((error = text.next(piece))) return lines;
        if (piece.empty()) break;
        if (!splitter.add(piece)) {
            error = Error::lineTooLong;
            return lines;
        }
    }
    splitter.finish();
    error.clear();
    for (auto& line : lines) line = platform::withSystemSeparators(line);
    return lines;
}

std::error_code writeLines(const std::vector<std::string>& lines, const std::string& path) {
    platform::File file;
    if (auto ec = platform::createOrTruncate(path, file)) return ec;
    BufferedWriter out(file);
    for (const auto& line : lines) {
        out.write(line);
        out.write("\n");
    }
    return out.flush();
}

}  // namespace fsnap
