// SPDX-License-Identifier: MIT
// Standard output and standard error: writing to them, whether they go to
// a terminal, and a reader that went away (process_posix.cpp,
// process_windows.cpp).
#pragma once

#include <string_view>
#include <system_error>

namespace fsnap::platform {

// Writes text to standard output or standard error in one write, unbuffered,
// bytes unchanged (no CR added).
std::error_code writeOut(std::string_view text);
std::error_code writeErr(std::string_view text);

// The two streams fsnap writes to.
enum class Stream { output, error };

// Whether stream goes to a terminal (a console on Windows) rather than to a
// file or a pipe: there the bytes of a name could drive it, and a line
// rewritten in place can show a run's progress.
bool isTerminal(Stream stream);

// Whether a failed write to standard output means that its reader has gone
// away (fsnap ... | head -1): a closed pipe.
bool readerGone(const std::error_code& ec);

// Ends fsnap at once and quietly, as a reader that went away ends diff or
// cat: killed by SIGPIPE where the system has it, else with status.
[[noreturn]] void endForGoneReader(int status);

}  // namespace fsnap::platform
