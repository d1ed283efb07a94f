// SPDX-License-Identifier: MIT
// How a Windows program's command line is cut into its arguments. Windows
// hands a program one line of text; the C runtime's rules say where one
// argument ends and what quotes and backslashes mean. A pure function, so
// it is tested on every build machine; process_windows.cpp applies it to
// GetCommandLineW's line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fsnap::platform::windows {

// Splits a command line (UTF-16, see utf.hpp) the way the Microsoft C
// runtime does. Element 0 is the program's name, which ends at the first
// blank outside quotes; quotes in it only group (a path cannot hold one) and
// backslashes are plain characters. In the arguments, blanks and tabs
// separate, double quotes group (two quotes within quotes stand for one),
// and backslashes are literal unless they precede a quote: 2n backslashes
// then give n, and 2n+1 give n and a literal quote. Blanks before the
// program's name are skipped; a line of nothing but blanks gives no element
// at all.
std::vector<std::wstring> splitCommandLine(std::wstring_view line);

}  // namespace fsnap::platform::windows
