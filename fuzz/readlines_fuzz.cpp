// libFuzzer target for the watch-list reader: any bytes, written to a file,
// must read back exactly as a plain model of the line rules says, and the
// error must be set exactly when lines are left unread.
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

#include "files/files.hpp"
#include "platform/platform.hpp"

namespace {

struct Expected {
    std::vector<std::string> lines;  // what readLines returns
    std::size_t lineCount = 0;       // how many lines the data holds, too long ones included
};

// The line rules, straight: a line ends at LF or at the end of the data; one
// CR at its end is dropped; a line of more than 65,535 bytes (a CR before
// its LF counted) ends the reading.
Expected model(std::string_view data) {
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
