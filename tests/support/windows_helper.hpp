// SPDX-License-Identifier: MIT
// Windows only: programs that a test starts and keeps running beside it,
// among them the helper that plays other programs (windows_helper.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fsnap::test {

// The path of the helper program.
std::string windowsHelper();

// A program running in the background, sharing the test's console. Its
// standard output is read line by line; it is ended when this goes away.
class Program {
public:
    Program(const std::string& binary, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& environment = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line it printed, without its LF; empty once its output ends.
    std::string readLine();
    // Waits for it to end (a minute at most: a program still running then
    // is ended and gives -1) and returns its exit code.
    long wait();
    // Ends it at once, as a kill does.
    void kill();

private:
    void* process_ = nullptr;
    void* output_ = nullptr;
    std::string buffered_;
};

}  // namespace fsnap::test
