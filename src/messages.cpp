// SPDX-License-Identifier: MIT
#include "messages.hpp"

#include <array>
#include <cstdint>

#include "platform/platform.hpp"
#include "platform/utf.hpp"

namespace fsnap {
namespace {

// Characters that take no room and show nothing, or that change the
// direction or the line of the text around them.
bool isInvisible(char32_t c) {
    return c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void appendEscaped(std::string& out, std::string_view bytes) {
    static constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    for (const char b : bytes) {
        const auto value = static_cast<std::uint8_t>(b);
        out += "\\x";
        out += hex[value >> 4];
        out += hex[value & 0x0Fu];
    }
}

}  // namespace

std::string quoteName(std::string_view name) {
    std::string out = "'";
    while (!name.empty()) {
        char32_t c = 0;
        const std::size_t length = platform::decodeUtf8(name, c);
        if (length == 0) {
            appendEscaped(out, name.substr(0, 1));
            name.remove_prefix(1);
            continue;
        }
        if (isControl(c) || isInvisible(c))
            appendEscaped(out, name.substr(0, length));
        else
            out.append(name.substr(0, length));
        name.remove_prefix(length);
    }
    out += "'";
    return out;
}

std::string quoteForShell(std::string_view word) {
    std::string quoted = quoteName(word);
    quoted.front() = quoted.back() = platform::shellQuote();
    return quoted;
}

std::string messageLine(std::string_view what, const std::error_code& reason) {
    std::string line = "fsnap: ";
    line.append(what);
    line += ": ";
    line += platform::errorText(reason);
    line += "\n";
    return line;
}

namespace {

// What failed when the snapshot of name failed, for the start of its line.
std::string failedSnapshotPart(std::string_view name, const SnapshotTarget& target,
                               const SnapshotFailure& failure) {
    using Side = SnapshotFailure::Side;
    // fsnap's own reasons (not a file, changed, names) say what went wrong
    // without help; the system's reasons need the side they came from.
    const bool ownReason = failure.error.category() == errorCategory();
    switch (failure.side) {
        case Side::source:
            if (ownReason) break;
            return "cannot read " + quoteName(name);
        case Side::folder:
            return "cannot make snapshot folder " + quoteName(target.folder);
        case Side::history:
            return "cannot read snapshot folder " + quoteName(target.folder);
        case Side::write:
            return "cannot write snapshot of " + quoteName(name) + " into " + quoteName(target.folder);
        case Side::other:
            break;
    }
    return "cannot snapshot " + quoteName(name);
}

// The second line, when an unfinished snapshot stayed behind; else nothing.
std::string leftoverLine(std::string_view name, const SnapshotTarget& target,
                         const SnapshotFailure& failure) {
    if (!failure.leftover) return {};
    return messageLine(
        "cannot remove the unfinished snapshot of " + quoteName(name) + " from " + quoteName(target.folder),
        failure.leftover);
}

}  // namespace

std::string snapshotFailureLine(std::string_view name, const SnapshotTarget& target,
                                const SnapshotFailure& failure) {
    return messageLine(failedSnapshotPart(name, target, failure), failure.error) +
           leftoverLine(name, target, failure);
}

std::string refusedNameLine(std::string_view name, const std::error_code& reason) {
    return messageLine("cannot snapshot " + quoteName(name), reason);
}

std::string restoreFailureLine(std::string_view argument, const SnapshotArgument& snapshot,
                               const RestoreFailure& failure) {
    using Step = RestoreFailure::Step;
    // Each line starts with the restore that did not happen; the step that
    // failed follows where the reason alone would not tell it.
    const std::string restoring = "cannot restore " + quoteName(argument);
    const std::string onto = restoring + " onto " + quoteName(snapshot.file);
    switch (failure.step) {
        case Step::notSnapshot:
            break;
        case Step::history:
            return messageLine(
                restoring + ": cannot read snapshot folder " + quoteName(snapshot.target.folder),
                failure.error);
        case Step::file:
            // The file's own kind (a folder, a FIFO) is why nothing goes
            // onto it; the system's reasons come from reading it.
            if (failure.error.category() == errorCategory()) return messageLine(onto, failure.error);
            return messageLine(restoring + ": cannot read " + quoteName(snapshot.file), failure.error);
        case Step::compare:
            return messageLine(restoring + ": cannot compare it with " + quoteName(snapshot.file),
                               failure.error);
        case Step::keep:
            return messageLine(
                       restoring + ": " + failedSnapshotPart(snapshot.file, snapshot.target, failure.kept),
                       failure.kept.error) +
                   leftoverLine(snapshot.file, snapshot.target, failure.kept);
        case Step::write:
            return messageLine(onto, failure.error);
    }
    return messageLine(restoring, failure.error);
}

}  // namespace fsnap
