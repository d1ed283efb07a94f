// Faults that only POSIX systems let a test cause: a file-size limit, a full
// file system, a process killed mid-copy, and names that are not UTF-8.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::expectNeighboursSnapshotted;
using test::expectNoTemporaryFiles;
using test::expectOneSnapshot;
using test::listFolder;
using test::patternBytes;
using test::readFile;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

class PosixFaults : public test::FaultRun {
protected:
    // The earlier snapshot of name is the only file in its folder, unchanged.
    void expectOnlyEarlierSnapshot(const std::string& name) const {
        EXPECT_EQ(listFolder("_" + name), Names{stamp_ + "_" + name});
        EXPECT_EQ(readFile("_" + name + "/" + stamp_ + "_" + name), earlierBytes);
    }
};

// A write fails part-way through a large copy: the limit lets the neighbours
// through but stops the big file at its first megabyte.
TEST_F(PosixFaults, WriteFailsInTheMiddleOfALargeCopy) {
    writeNeighbours();
    writeFile("big.bin", patternBytes(3 * 1024 * 1024 + 5));
    writeWatchList("big.bin");
    plantEarlierSnapshot("big.bin");
    options_.fileSizeLimit = 1024 * 1024;

    const auto run = runFsnap({}, options_);

    expectNeighboursSnapshotted(run, "big.bin");
    EXPECT_EQ(run.err, "fsnap: cannot snapshot 'big.bin': File too large\n");
    expectOnlyEarlierSnapshot("big.bin");
    expectNoTemporaryFiles();
}

// A small tmpfs mounted on a folder; unmounted again whatever happens.
class TmpfsMount {
public:
    TmpfsMount(const std::string& path, const char* size) : path_(fs::absolute(path).string()) {
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = errno;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] int error() const { return error_; }

private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};

// Runs a shell command, returning its exit status and what it printed.
int runCommand(const std::string& command, std::string& output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The snapshot folder of big.bin is a 1 MiB file system; the 3 MiB copy
// fills it.
TEST_F(PosixFaults, FullDisk) {
    writeNeighbours();
    writeFile("big.bin", patternBytes(3 * 1024 * 1024 + 5));
    writeWatchList("big.bin");
    fs::create_directory("_big.bin");
    TmpfsMount disk("_big.bin", "1m");
    if (!disk.mounted()) {
        // Without the right to mount, a user and mount namespace of our own
        // gives it: run this very test again inside one.
        const char* const inside = "FSNAP_TEST_IN_NAMESPACE";
        if (std::getenv(inside) != nullptr || (disk.error() != EPERM && disk.error() != EACCES))
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(disk.error());
        std::string probe;
        if (runCommand("unshare -rm true", probe) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(disk.error())
                         << ") and cannot make a user namespace: " << probe;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string output;
        const int status = runCommand(std::string("env ") + inside + "=1 unshare -rm " +
                                          fs::read_symlink("/proc/self/exe").string() +
                                          " --gtest_filter=" + info->test_suite_name() + "." + info->name(),
                                      output);
        EXPECT_EQ(status, 0) << output;
        if (output.find("[  PASSED  ] 1 test") == std::string::npos) GTEST_SKIP() << output;
        return;
    }
    plantEarlierSnapshot("big.bin");

    const auto run = runFsnap({}, options_);

    expectNeighboursSnapshotted(run, "big.bin");
    EXPECT_EQ(run.err, "fsnap: cannot snapshot 'big.bin': No space left on device\n");
    expectOnlyEarlierSnapshot("big.bin");
    expectNoTemporaryFiles();
}

// Polls for a condition until it holds or the generous deadline passes.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(1000);
    }
    return true;
}

// The size of the temporary copy in folder, or -1 while there is none.
long long temporarySize(const std::string& folder) {
    for (const auto& name : listFolder(folder)) {
        if (!name.starts_with(".fsnap-")) continue;
        struct stat info {};
        if (::stat((folder + "/" + name).c_str(), &info) == 0) return info.st_size;
    }
    return -1;
}

// Killed while copying: the source is a FIFO, so the copy provably stands
// part-way when the kill comes. Nothing may then sit under the snapshot's
// name but the earlier snapshot of the same second.
TEST_F(PosixFaults, KilledInTheMiddleOfACopy) {
    ASSERT_EQ(::mkfifo("big.bin", 0666), 0) << std::strerror(errno);
    plantEarlierSnapshot("big.bin");

    const std::string binary = test::fsnapBinary();
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        for (const auto& [name, value] : options_.environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(binary.c_str(), binary.c_str(), "big.bin", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool exited = false;
    const auto stillRunning = [&] {
        int status = 0;
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return !exited;
    };

    // fsnap opens the FIFO for reading; until then there is no reader.
    int writer = -1;
    const bool opened = eventually([&] {
        writer = ::open("big.bin", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer != -1 || !stillRunning();
    });
    const std::string part = patternBytes(65536);
    std::size_t fed = 0;
    if (opened && writer != -1) {
        // Fits the pipe's buffer; fsnap copies it and then waits for more.
        const ssize_t n = ::write(writer, part.data(), part.size());
        fed = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    const bool copying =
        fed > 0 && eventually([&] {
            return temporarySize("_big.bin") == static_cast<long long>(fed) || !stillRunning();
        });
    const bool wasRunning = stillRunning();
    ::kill(pid, SIGKILL);
    int status = 0;
    if (!exited) ::waitpid(pid, &status, 0);
    if (writer != -1) ::close(writer);

    ASSERT_TRUE(opened && writer != -1) << "fsnap never opened the source";
    ASSERT_GT(fed, 0u);
    ASSERT_TRUE(copying && wasRunning) << "fsnap did not stop mid-copy";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The temporary copy stays (nothing could remove it), hidden by its
    // leading dot; the earlier snapshot is untouched.
    const Names files = listFolder("_big.bin");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].starts_with(".fsnap-")) << files[0];
    EXPECT_EQ(readFile("_big.bin/" + files[0]), part.substr(0, fed));
    EXPECT_EQ(files[1], stamp_ + "_big.bin");
    EXPECT_EQ(readFile("_big.bin/" + files[1]), earlierBytes);

    // A later run is not put off by the leftover.
    ::unlink("big.bin");
    writeFile("big.bin", "complete");
    const auto rerun = runFsnap({"big.bin"}, options_);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(readFile("_big.bin/" + stamp_ + "_big.bin"), clockIsFrozen() ? "complete" : earlierBytes);
}

// Names are bytes: one that is not UTF-8 is printed and snapshotted as is.
TEST_F(PosixFaults, NameThatIsNotUtf8) {
    const std::string name = "\xFF\xFE\x80.txt";
    writeFile(name, "bytes");
    writeFile("._", name + "\n");

    const auto run = runFsnap({}, options_);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 " + name + "\n");
    const Names files = listFolder("_" + name);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(17), "_" + name);
    EXPECT_EQ(readFile("_" + name + "/" + files[0]), "bytes");
}

}  // namespace
}  // namespace fsnap
