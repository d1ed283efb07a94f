// SPDX-License-Identifier: MIT
// Names on standard output: on a terminal, every byte of a name that could
// drive it comes out as the escape that error lines show; through a pipe,
// the exact bytes, so that a script reads the exact name. The terminal is a
// pseudo-terminal that a small Python program gives fsnap as its output.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "planted_history.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "shell_posix.hpp"

namespace fsnap {
namespace {

using test::plantSnapshot;
using test::writeFile;

// Runs program with args, its standard output a pseudo-terminal that
// passes the bytes unchanged (raw, no CR added), and prints what came.
const char* const onTerminal = R"(import os, subprocess, sys, tty
main, side = os.openpty()
tty.setraw(side)
child = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=side, stderr=subprocess.DEVNULL)
os.close(side)
out = b""
while True:
    try:
        data = os.read(main, 65536)
    except OSError:
        break
    if not data:
        break
    out += data
child.wait()
sys.stdout.buffer.write(out)
)";

// What fsnap with args writes to standard output on a terminal.
std::string terminalOutput(const std::vector<std::string>& args) {
    std::string command = "timeout 60 python3 terminal.py " + test::shellWord(test::fsnapBinary());
    for (const auto& arg : args) command += " " + test::shellWord(arg);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "(cannot run python3)";
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST(NamesOnOutput, EscapedOnATerminalExactThroughAPipe) {
    test::ScopedTempDir dir;
    if (std::system("python3 -c 'import pty' >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs python3";
    writeFile("terminal.py", onTerminal);
    const std::string red = "esc\x1B[31mred.txt";
    const std::string split = "two\nlines.txt";
    const std::string title = "\x1B]2;pwned\a\x1B[2J.txt";
    const struct {
        const std::string& name;
        std::string shown;
    } names[] = {
        {red, "esc\\x1B[31mred.txt"},
        {split, "two\\x0Alines.txt"},
        {title, "\\x1B]2;pwned\\x07\\x1B[2J.txt"},
    };
    std::string older;
    for (const auto& name : names) {
        writeFile(name.name, "now");
        older = plantSnapshot(name.name, "2024-03-04 10:00:00", "older");
        plantSnapshot(name.name, "2024-03-05 10:00:00", "newer");
    }
    writeFile("._", red + "\n" + title + "\n");
    const struct {
        const char* title;
        std::vector<std::string> args;
        std::vector<std::string> names;  // whose names the output holds
    } cases[] = {
        {"progress lines", {}, {red, title}},
        {"--list", {"--list", red, split, title}, {red, split, title}},
        {"--prune --dry-run", {"--prune", "1", "--dry-run", red, split, title}, {red, split, title}},
        {"--restore", {"--restore", older}, {title}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string shown = terminalOutput(c.args);
        EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\a'), std::string::npos) << shown;
        const auto piped = test::runFsnap(c.args);
        EXPECT_EQ(piped.exitCode, 0) << piped.err;
        for (const auto& name : names) {
            const bool named = std::find(c.names.begin(), c.names.end(), name.name) != c.names.end();
            if (!named) continue;
            EXPECT_NE(shown.find(name.shown), std::string::npos) << name.shown << " in " << shown;
            EXPECT_NE(piped.out.find(name.name), std::string::npos) << piped.out;
            EXPECT_EQ(piped.out.find(name.shown), std::string::npos) << piped.out;
        }
    }
}

}  // namespace
}  // namespace fsnap
