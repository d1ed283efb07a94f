// SPDX-License-Identifier: MIT
// The Windows command line cut into arguments (see windows_command_line.hpp).
#include "platform/windows_command_line.hpp"

namespace fsnap::platform::windows {
namespace {

bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> args;
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) return args;

    std::wstring program;
    for (bool quoted = false; i < line.size() && (quoted || !blank(line[i])); ++i) {
        if (line[i] == L'"')
            quoted = !quoted;
        else
            program.push_back(line[i]);
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        // Tested before arg is made, so blanks at the end of the line add no empty argument.
        if (i == line.size()) return args;
        std::wstring arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                // Three backslashes and a quote give one backslash and a literal quote; four give
                // two backslashes, and the quote is then free to open or close.
                arg.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    arg.push_back(L'"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg.push_back(L'"');
                    // Skips the first quote of the pair, the shared step below the second; quoted
                    // stays true, so the argument goes on.
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, L'\\');
                if (i < line.size() && (quoted || !blank(line[i]))) arg.push_back(line[i++]);
            }
        }
        // Pushed even when empty: a bare "" opens and closes with nothing between and still
        // counts.
        args.push_back(std::move(arg));
    }
}

}  // namespace fsnap::platform::windows
