// The watch list: a plain text file of names, one per line.
#include <algorithm>
#include <array>
#include <string_view>

#include "files/files.hpp"
#include "platform/platform.hpp"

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

}  // namespace

std::vector<std::string> readLines(const std::string& path, std::error_code& error) {
    std::vector<std::string> lines;
    platform::File file;
    if ((error = platform::openForReading(path, file))) return lines;

    std::array<char, 65536> chunk{};
    std::string pending;  // the current line's bytes so far
    for (;;) {
        std::size_t count = 0;
        if ((error = platform::read(file, chunk.data(), chunk.size(), count))) return lines;
        if (count == 0) break;
        std::string_view data(chunk.data(), count);
        while (!data.empty()) {
            const std::size_t lf = data.find('\n');
            const std::size_t take = lf == std::string_view::npos ? data.size() : lf;
            if (pending.size() + take > maxLineLength) {
                error = Error::lineTooLong;
                return lines;
            }
            pending.append(data.substr(0, take));
            if (lf == std::string_view::npos) break;
            lines.emplace_back(withoutCr(pending));
            pending.clear();
            data.remove_prefix(lf + 1);
        }
    }
    if (!pending.empty()) lines.emplace_back(withoutCr(pending));
    error.clear();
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
