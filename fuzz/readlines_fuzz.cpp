// SPDX-License-Identifier: MIT
// libFuzzer target for the watch-list reader: any bytes, written to a file,
// must read back exactly as a plain model of the byte-order marks and the
// line rules says, and the error must be set exactly when lines are left
// unread.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/errors.hpp"
#include "files/watchlist.hpp"
#include "platform/process.hpp"

namespace {

struct Expected {
    std::vector<std::string> lines;  // what readLines returns
    std::size_t lineCount = 0;       // how many lines the data holds, too long ones included
};

void appendUtf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 little-endian bytes, all at once, as UTF-8: a surrogate that is not
// part of a pair, and a last odd byte, become U+FFFD.
std::string fromUtf16(std::string_view bytes) {
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<std::uint8_t>(bytes[i]) |
                        (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8));
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendUtf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00), text);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(0xFFFD, text);
        } else {
            appendUtf8(u, text);
        }
    }
    if (bytes.size() % 2 != 0) appendUtf8(0xFFFD, text);
    return text;
}

// The line rules, straight: a UTF-8 byte-order mark at the very start is
// dropped, and a UTF-16 little-endian one there makes the rest UTF-16, read
// as UTF-8; then a line ends at LF or at the end of the text; one CR at its
// end is dropped; a line of more than 65,535 bytes (a CR before its LF
// counted) ends the reading.
Expected model(std::string_view bytes) {
    std::string text(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF"))
        text = bytes.substr(3);
    else if (bytes.starts_with("\xFF\xFE"))
        text = fromUtf16(bytes.substr(2));
    const std::string_view data = text;
    Expected expected;
    bool stopped = false;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t lf = data.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? data.size() : lf;
        ++expected.lineCount;
        if (end - start > 65535) stopped = true;
        if (!stopped) {
            std::string line(data.substr(start, end - start));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            expected.lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return expected;
}

// Where each input is written; removed again after every run, so that a
// fuzzing session that is stopped leaves nothing behind.
const std::string& scratchFile() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("fsnap-fuzz-" + std::to_string(fsnap::platform::processId())))
                                        .string();
    return path;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "readLines: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) fail("cannot write the scratch file");
    }

    std::error_code error;
    const std::vector<std::string> lines = fsnap::readLines(scratchFile(), error);
    std::remove(scratchFile().c_str());
    const Expected expected = model(bytes);

    if (lines != expected.lines) fail("lines differ from the model");
    if (static_cast<bool>(error) != (lines.size() < expected.lineCount))
        fail("error set although every line was read, or missing although lines were left");
    if (error && error != fsnap::Error::lineTooLong) fail("unexpected error");
    return 0;
}
