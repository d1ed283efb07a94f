// SPDX-License-Identifier: MIT
// The lines fsnap writes on standard error: "fsnap: <what>: <reason>".
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "files/files.hpp"
#include "files/restore.hpp"
#include "names.hpp"

namespace fsnap {

// A name as a message shows it: in single quotes, with every byte that
// could drive the terminal or hide what the name is written as \xNN. Those
// are control characters (C0, DEL and C1), bytes that are not well-formed
// UTF-8, and invisible marks: U+00AD, U+061C, U+180E, U+200B-U+200F,
// U+2028-U+202E, U+2060-U+2069, U+FEFF and U+FFF9-U+FFFB.
std::string quoteName(std::string_view name);

// A word as quoteName shows it, between the quotes this system's shell
// takes, for a command the user may type: 'a b' for a POSIX shell, "a b"
// for cmd.
std::string quoteForShell(std::string_view word);

// One complete message line: "fsnap: what: reason" and LF.
std::string messageLine(std::string_view what, const std::error_code& reason);

// The line reporting that the snapshot of name (as it was given) failed,
// naming the side that failed: reading the file, making its snapshot
// folder, or writing the snapshot into that folder; followed by a second
// line when the unfinished snapshot could not be removed again.
std::string snapshotFailureLine(std::string_view name, const SnapshotTarget& target,
                                const SnapshotFailure& failure);

// The line reporting that name cannot be snapshotted at all (it names no
// file), before anything was opened.
std::string refusedNameLine(std::string_view name, const std::error_code& reason);

// The line reporting that the restore of the snapshot given as argument
// failed, naming the step that failed; followed by a second line when the
// unfinished snapshot of what the file holds could not be removed again.
std::string restoreFailureLine(std::string_view argument, const SnapshotArgument& snapshot,
                               const RestoreFailure& failure);

}  // namespace fsnap
