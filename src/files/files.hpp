// fsnap's file services: the watch list and the durable snapshot copy. Each
// operation opens and closes its own files and returns its first failure as a
// std::error_code (empty on success); none prints or throws.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace fsnap {

// The longest line the watch list may hold, in bytes before its LF (a CR
// that precedes the LF counts).
inline constexpr std::size_t maxLineLength = 65535;

// fsnap's own failures, which have no system error code.
enum class Error {
    lineTooLong = 1,  // a watch-list line longer than maxLineLength
};
const std::error_category& errorCategory();
std::error_code make_error_code(Error e);

// Reads a text file as lines. A line ends at LF; one CR directly before the
// LF, or at the very end of the file, is removed; the last line needs no LF.
// When reading stops early (an error, or a line longer than maxLineLength),
// the lines before it are returned together with the error.
std::vector<std::string> readLines(const std::string& path, std::error_code& error);

// Creates or truncates the file at path and writes each line followed by LF.
std::error_code writeLines(const std::vector<std::string>& lines, const std::string& path);

// Copies src into a new file at dst atomically and durably: the bytes go to
// a hidden temporary file beside dst, which is synced and then renamed onto
// dst (replacing a file of that name), and the folder is synced last. On
// failure the temporary file is removed and dst is left as it was.
std::error_code copyFileContents(const std::string& src, const std::string& dst);

}  // namespace fsnap

template <>
struct std::is_error_code_enum<fsnap::Error> : std::true_type {};
