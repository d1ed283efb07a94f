// SPDX-License-Identifier: MIT
// How fsnap.exe cuts its command line into arguments, as the C runtime of
// every other Windows program does, so that a name typed in cmd or
// PowerShell, or passed on by a script, reaches fsnap as the user meant it.
// The rules are pure, so they are checked on every build machine.
#include "platform/windows_command_line.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/utf.hpp"

namespace fsnap::platform::windows {
namespace {

using Args = std::vector<std::wstring>;

TEST(WindowsCommandLine, SplitsAsTheCRuntimeDoes) {
    const struct {
        const char* what;
        std::wstring line;
        Args args;
    } cases[] = {
        // Blanks and tabs.
        {"plain words", LR"(fsnap a b)", {L"fsnap", L"a", L"b"}},
        {"runs of blanks and tabs", L"fsnap  a\t\tb \t c", {L"fsnap", L"a", L"b", L"c"}},
        {"blanks before the program's name", L" \t fsnap a", {L"fsnap", L"a"}},
        {"trailing blanks", L"fsnap a \t ", {L"fsnap", L"a"}},
        {"a tab ends the program's name", L"fsnap\ta", {L"fsnap", L"a"}},
        {"only the program", LR"(fsnap)", {L"fsnap"}},
        {"an empty line", L"", {}},
        {"a line of nothing but blanks", L"  \t ", {}},
        // Quotes.
        {"quotes group blanks", LR"(fsnap "a b" c)", {L"fsnap", L"a b", L"c"}},
        {"quotes inside a word", LR"(fsnap a"b c"d)", {L"fsnap", L"ab cd"}},
        {"an empty argument", LR"(fsnap "")", {L"fsnap", L""}},
        {"two empty arguments", LR"(fsnap "" "")", {L"fsnap", L"", L""}},
        {"an empty argument between others", LR"(fsnap a "" b)", {L"fsnap", L"a", L"", L"b"}},
        {"two quotes within quotes are one", LR"(fsnap "a""b")", {L"fsnap", LR"(a"b)"}},
        {"two quotes at the start of quotes", LR"(fsnap """a")", {L"fsnap", LR"("a)"}},
        {"quotes never closed", LR"(fsnap "a b )", {L"fsnap", L"a b "}},
        // Backslashes: literal, unless they come before a quote.
        {"backslashes before no quote", LR"(fsnap a\\b c\d\)", {L"fsnap", LR"(a\\b)", LR"(c\d\)"}},
        {"backslashes inside quotes", LR"(fsnap "C:\my dir\a.txt")", {L"fsnap", LR"(C:\my dir\a.txt)"}},
        {"one backslash, then a quote", LR"(fsnap a\"b)", {L"fsnap", LR"(a"b)"}},
        {"two backslashes, then a quote", LR"(fsnap a\\"b c")", {L"fsnap", LR"(a\b c)"}},
        {"three backslashes, then a quote", LR"(fsnap a\\\"b)", {L"fsnap", LR"(a\"b)"}},
        {"four backslashes, then a quote", LR"(fsnap a\\\\"b c")", {L"fsnap", LR"(a\\b c)"}},
        {"a folder ending in two backslashes, quoted",
         LR"(fsnap "C:\dir\\" x)",
         {L"fsnap", LR"(C:\dir\)", L"x"}},
        {"a folder ending in one backslash, quoted", LR"(fsnap "C:\dir\" x)", {L"fsnap", LR"(C:\dir" x)"}},
        // The program's name: quotes only group; backslashes are characters.
        {"a quoted program path",
         LR"("C:\Program Files\fsnap.exe" a)",
         {LR"(C:\Program Files\fsnap.exe)", L"a"}},
        {"a backslash before a quote in the program's name", LR"(C:\dir\"x y" a)", {LR"(C:\dir\x y)", L"a"}},
        {"two quotes within quotes in the program's name", LR"("a""b" c)", {L"ab", L"c"}},
        {"an empty program's name", LR"("" a)", {L"", L"a"}},
        {"a program's name glued to its first argument's quotes", LR"(fsnap"" a)", {L"fsnap", L"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + utf16ToUtf8(c.line));
        EXPECT_EQ(splitCommandLine(c.line), c.args);
    }
}

}  // namespace
}  // namespace fsnap::platform::windows
