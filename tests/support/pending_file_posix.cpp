// SPDX-License-Identifier: MIT
#include "pending_file_posix.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "file_bytes.hpp"

namespace fsnap::test {

namespace fs = std::filesystem;

// Steers fsnap onto its unnamed or its named pending file and watches that file from outside. For
// the named kind, optionsFor runs the command once under strace, finds its O_TMPFILE open among
// the logged calls, and has strace fail the call of that number in the next run. That works only
// if both runs make the same calls up to there, so callsInRun removes the files it added. The
// /proc readers look at a live process, and comesTrue repeats a condition until it holds or time
// runs out.
const char* describe(Pending pending) { return pending == Pending::unnamed ? "unnamed" : "named"; }

bool takesUnnamedFiles(const std::string& folder) {
    // A file opened with O_TMPFILE has no name, so closing it leaves nothing behind in the folder.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd == -1) return false;
    ::close(fd);
    return true;
}

std::vector<Pending> pendingKinds() {
    if (takesUnnamedFiles(".")) return {Pending::unnamed, Pending::named};
    std::cout
        << "[ note     ] this file system refuses unnamed files; only the named pending file is tested\n";
    return {Pending::named};
}

std::vector<std::string> callsInRun(const std::vector<std::string>& args, const std::string& folder,
                                    const std::map<std::string, std::string>& environment) {
    const bool folderWasThere = fs::exists(folder);
    // Listed before the probe run, so that only names the run added are removed and earlier
    // snapshots stay. A missing folder gives an empty list.
    const std::vector<std::string> before = listFolder(folder);
    TracedOptions options;
    options.environment = environment;
    TracedRun probe(args, options);
    const auto result = probe.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (!folderWasThere) {
        fs::remove_all(folder);
    } else {
        for (const auto& name : listFolder(folder))
            if (std::find(before.begin(), before.end(), name) == before.end())
                fs::remove(fs::path(folder) / name);
    }
    std::vector<std::string> calls;
    std::istringstream lines(probe.log());
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    return calls;
}

std::size_t firstCallWith(const std::vector<std::string>& calls, const std::vector<std::string>& texts,
                          const std::vector<std::string>& unwanted) {
    const auto holds = [](const std::string& line, const std::string& text) {
        return line.find(text) != std::string::npos;
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (std::all_of(texts.begin(), texts.end(),
                        [&](const auto& text) { return holds(calls[i], text); }) &&
            std::none_of(unwanted.begin(), unwanted.end(),
                         [&](const auto& text) { return holds(calls[i], text); }))
            return i;
    }
    ADD_FAILURE() << "no call in the run holds " << testing::PrintToString(texts);
    // One past the last index, which callAt answers with an empty Call instead of reading beyond
    // the list.
    return calls.size();
}

Call callAt(const std::vector<std::string>& calls, std::size_t index) {
    // A line is the process id, blanks (as many as strace pads it with), the
    // call's name and its arguments in parentheses.
    const auto nameOf = [](const std::string& line) {
        const auto end = line.find('(');
        if (end == std::string::npos) return std::string();
        // In "123  openat(AT_FDCWD" the last blank before the parenthesis is at 4, so the name
        // starts at 5. Without a blank, npos + 1 wraps to 0 and the name starts the line.
        const auto start = line.find_last_of(' ', end) + 1;
        return line.substr(start, end - start);
    };
    if (index >= calls.size()) return {};
    Call call{nameOf(calls[index]), 0};
    // Counts calls of the same name up to and including index, from 1 as strace's when= does: for
    // openat, ioctl, openat and index 2 the number is 2.
    for (std::size_t i = 0; i <= index; ++i)
        if (nameOf(calls[i]) == call.syscall) ++call.number;
    return call;
}

TracedOptions optionsFor(Pending pending, const std::vector<std::string>& args, const std::string& folder) {
    TracedOptions options;
    options.strace = {"-e", "trace=openat,ioctl,copy_file_range,linkat,rename,unlink"};
    if (pending == Pending::unnamed) return options;
    const auto calls = callsInRun(args, folder);
    // The blank and the parenthesis around openat tie the match to the call's name rather than to
    // text in its arguments.
    const Call unnamed = callAt(calls, firstCallWith(calls, {" openat(", "O_TMPFILE"}));
    options.strace.insert(options.strace.end(),
                          {"-e", "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(unnamed.number)});
    return options;
}

bool pendingFileState(pid_t pid, const std::string& folder, struct stat& state) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // The links in /proc hold absolute paths, hence the current folder in front. The closing slash
    // keeps folder "_a" from matching a file in "_ab".
    const std::string inFolder = (fs::current_path() / folder).string() + "/";
    for (const auto& entry : fs::directory_iterator(fds)) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        // stat goes through the /proc entry, not the link's text, so it reaches the open file even
        // when that has no name.
        if (!ec && target.starts_with(inFolder)) return ::stat(entry.path().c_str(), &state) == 0;
    }
    return false;
}

std::size_t pendingFilesOpen(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const std::string inFolder = (fs::current_path() / folder).string() + "/";
    std::size_t count = 0;
    std::error_code ec;
    // The error code forms keep a process that ends meanwhile from throwing; the loop stops and
    // the count so far is returned.
    for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code gone;
        const std::string target = fs::read_symlink(it->path(), gone).string();
        // A descriptor may be closed between the listing and the reading of its link; it is then
        // not counted.
        if (!gone && target.starts_with(inFolder)) ++count;
    }
    return count;
}

bool waitsInPoll(pid_t pid) {
    // The first field of /proc/PID/syscall is the number of the call the
    // process is in, or "running".
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    // If the file cannot be read, number stays empty and matches no call, so the answer is false.
    call >> number;
#ifdef SYS_poll
    return number == std::to_string(SYS_poll);
#else
    // Some architectures, such as arm64, have no poll system call, and the C library's poll uses
    // ppoll there.
    return number == std::to_string(SYS_ppoll);
#endif
}

bool comesTrue(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + lineWait;
    // The condition is tested before the clock, so one that already holds succeeds without any
    // sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> hiddenFiles() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        if (entry.path().filename().string().starts_with(".fsnap-")) found.push_back(entry.path().string());
    return found;
}

}  // namespace fsnap::test
