// SPDX-License-Identifier: MIT
// Ignore files against git itself: on trees made from fixed seeds, with
// .gitignore files at several levels and info/exclude built from every form
// of pattern, a folder's walk takes exactly the files that
// "git ls-files --others --exclude-standard" lists, less hidden paths; and
// the line the README gives for info/exclude hides every snapshot from git.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "shell_posix.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::runFsnap;
using test::writeFile;

using Paths = std::set<std::string>;

// What a shell command prints on standard output, and how it ended.
struct Ran {
    int status = -1;
    std::string out;
};

Ran runShell(const std::string& command) {
    Ran ran;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return ran;
    std::array<char, 4096> chunk{};
    std::size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) ran.out.append(chunk.data(), count);
    ran.status = ::pclose(pipe);
    return ran;
}

// git as the test runs it: no configuration of the machine's or the user's,
// and no global excludes file.
std::string git(const std::string& home) {
    return "HOME=" + test::shellWord(home) + " XDG_CONFIG_HOME=" + test::shellWord(home) +
           " GIT_CONFIG_NOSYSTEM=1 git -c core.excludesFile=/dev/null ";
}

bool hasGit() { return runShell("git --version >/dev/null 2>&1").status == 0; }

// The paths git lists in its -z form, less those with a hidden part.
Paths gitPaths(const std::string& listing) {
    Paths paths;
    std::size_t start = 0;
    for (std::size_t end; (end = listing.find('\0', start)) != std::string::npos; start = end + 1) {
        const std::string path = listing.substr(start, end - start);
        if (path.starts_with(".") || path.find("/.") != std::string::npos) continue;
        paths.insert(path);
    }
    return paths;
}

// The files fsnap --diff --recursive FOLDER... walks, none of which has a
// snapshot: each is named in a line of its own on standard error.
Paths walkedPaths(const std::vector<std::string>& folders, const std::string& cwd) {
    if (folders.empty()) return {};
    const fs::path back = fs::current_path();
    fs::current_path(cwd);
    std::vector<std::string> args{"--diff", "--recursive", "--"};
    args.insert(args.end(), folders.begin(), folders.end());
    const auto run = runFsnap(args);
    fs::current_path(back);
    Paths paths;
    const std::string head = "fsnap: cannot compare '";
    const std::string tail = "': has no snapshots";
    std::size_t start = 0;
    for (std::size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.err.substr(start, end - start);
        if (!line.starts_with(head) || !line.ends_with(tail)) {
            ADD_FAILURE() << "unexpected line: " << line;
            continue;
        }
        std::string path = line.substr(head.size(), line.size() - head.size() - tail.size());
        if (path.starts_with("./")) path.erase(0, 2);
        paths.insert(path);
    }
    return paths;
}

const std::vector<std::string> folderNames{"src",  "build", "lib", "doc", "gen",
                                           "logs", "out",   "a",   "b",   "x y"};
const std::vector<std::string> fileNames{
    "a.o",   "b.o",     "keep.o",  "main.c",   "a1.c",      "a9.c",      "b.txt", "c.txt",
    "x.log", "imp.log", "build",   "README",   "#hash.txt", "!bang.txt", "t.tmp", "q.tmp",
    "lib.a", "[x].txt", "a b.txt", "Makefile", "z",         "7up.txt",   "gen",   "debug.log",
};
// Every form of pattern: plain names, "*", "?", sets with ranges and
// negation, "**" at the start, in the middle and at the end, a leading and
// a trailing "/", "!", comments, escapes, trailing spaces.
const std::vector<std::string> patternLines{
    "*.o",         "!keep.o",     "*.log",    "!imp.log", "build",      "build/",        "/build",
    "/build/",     "lib/",        "src/*.o",  "doc/**",   "**/gen",     "**/logs/*.log", "a/**/b.txt",
    "**/*.tmp",    "?.txt",       "a[0-9].c", "a[!1].c",  "[^m]*.c",    "[a-c].txt",     "\\#hash.txt",
    "\\!bang.txt", "# a comment", "",         "*.tmp   ", "x\\ y/",     "out/**",        "!out/keep.o",
    "/*.c",        "!b.txt",      "README",   "!build/",  "a b.txt",    "[[:digit:]]*",  "lib.a",
    "z",           "gen/",        "!gen/z",   "b/**/",    "**/a/*.txt", "\\[x].txt",     "!/build",
    "*",           "!*/",         "!*.c",     "src/",     "!src/**/",   "/a/",           "**/b",
};

class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : random_(seed) {}

    void make(const fs::path& folder, int depth) {
        fs::create_directories(folder);
        std::set<std::string> taken;
        const int files = pick(1, 6);
        for (int i = 0; i < files; ++i) {
            const std::string name = fileNames[index(fileNames.size())];
            if (taken.insert(name).second) writeFile((folder / name).string(), name);
        }
        if (chance(60)) writeFile((folder / ".gitignore").string(), ignoreText());
        if (depth >= 3) return;
        const int folders = pick(0, depth == 0 ? 4 : 2);
        for (int i = 0; i < folders; ++i) {
            const std::string name = folderNames[index(folderNames.size())];
            if (taken.insert(name).second) make(folder / name, depth + 1);
        }
    }

    std::string ignoreText() {
        std::string text;
        const char* end = chance(20) ? "\r\n" : "\n";
        const int lines = pick(1, 5);
        for (int i = 0; i < lines; ++i) text += patternLines[index(patternLines.size())] + end;
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::size_t index(std::size_t size) {
        return static_cast<std::size_t>(pick(0, static_cast<int>(size) - 1));
    }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    std::mt19937 random_;
};

using IgnoreFilesLikeGit = test::InFreshFolder;

// The trees are made in a few work trees, many to each, so that git and
// fsnap run once for all the trees of a work tree: each tree is a folder
// given, below the top's own .gitignore and info/exclude.
TEST_F(IgnoreFilesLikeGit, AWalkTakesWhatGitListsAsUntrackedOnGeneratedTrees) {
    if (!hasGit()) GTEST_SKIP() << "needs git (Debian package git)";
    const std::string home = (fs::current_path() / "home").string();
    fs::create_directories(home);
    constexpr unsigned workTrees = 5;
    constexpr unsigned treesEach = 60;
    std::size_t comparedBelow = 0;
    for (unsigned w = 0; w < workTrees; ++w) {
        SCOPED_TRACE("work tree " + std::to_string(w));
        const fs::path top = fs::current_path() / ("work" + std::to_string(w));
        fs::create_directories(top);
        const std::string inTop = "cd " + test::shellWord(top.string()) + " && ";
        // No template: a bare .git is all the test needs, and is made fast.
        ASSERT_EQ(runShell(inTop + git(home) + "init -q --template= .").status, 0);
        // Rules at the top, none of which leaves out a whole tree ("tN").
        TreeMaker topMaker(1000 + w);
        const auto topText = [&] {
            std::string text = topMaker.ignoreText();
            for (std::size_t at;
                 (at = text.find("*\n")) != std::string::npos && (at == 0 || text[at - 1] == '\n');)
                text.erase(at, 2);
            return text;
        };
        fs::create_directories(top / ".git" / "info");
        writeFile((top / ".git" / "info" / "exclude").string(), topText());
        writeFile((top / ".gitignore").string(), topText());
        std::vector<std::string> trees;
        for (unsigned t = 0; t < treesEach; ++t) {
            const std::string name = "t" + std::to_string(t);
            TreeMaker maker(w * treesEach + t + 1);
            maker.make(top / name, 0);
            trees.push_back(name);
        }
        const Ran listed = runShell(inTop + git(home) + "ls-files -z --others --exclude-standard");
        ASSERT_EQ(listed.status, 0);
        const Paths expected = gitPaths(listed.out);
        EXPECT_EQ(walkedPaths(trees, top.string()), expected);

        // From a folder inside a tree, the files above it rule too;
        // compared where git does not leave that folder out itself, which
        // a folder given never is.
        std::vector<std::string> inner;
        std::string names;
        for (const auto& tree : trees)
            for (const auto& name : folderNames)
                if (fs::is_directory(top / tree / name)) {
                    inner.push_back(tree + "/" + name);
                    names += inner.back() + '\n';
                    break;
                }
        writeFile((top / ".git" / "inner").string(), names);
        const Ran ignoredInner =
            runShell(inTop + git(home) + "check-ignore --no-index --stdin <.git/inner | tr '\\n' '\\0'");
        const Paths leftOut = gitPaths(ignoredInner.out);
        std::vector<std::string> given;
        Paths below;
        for (const auto& folder : inner) {
            if (leftOut.contains(folder)) continue;
            given.push_back(folder);
            for (const auto& path : expected)
                if (path.starts_with(folder + "/")) below.insert(path);
        }
        comparedBelow += given.size();
        EXPECT_EQ(walkedPaths(given, top.string()), below);
        fs::remove_all(top);
    }
    // The generator makes trees where a folder below the top is compared.
    EXPECT_GT(comparedBelow, 50U);
}

// The README's line for info/exclude: after snapshots, git sees nothing new,
// and a user's own folder that begins with "_" is still seen.
TEST_F(IgnoreFilesLikeGit, TheReadmesExcludeLineHidesSnapshotsFromGit) {
    if (!hasGit()) GTEST_SKIP() << "needs git (Debian package git)";
    const std::string home = (fs::current_path() / "home").string();
    fs::create_directories(home);
    fs::create_directories("repo/docs");
    fs::create_directories("repo/_build");
    writeFile("repo/notes.md", "notes");
    writeFile("repo/docs/plan.md", "plan");
    writeFile("repo/_build/out.txt", "the user's own");
    const std::string inRepo = "cd repo && ";
    ASSERT_EQ(runShell(inRepo + git(home) + "init -q .").status, 0);
    ASSERT_EQ(runShell(inRepo + git(home) + "add notes.md docs/plan.md _build/out.txt").status, 0);
    ASSERT_EQ(runShell(inRepo + git(home) + "-c user.name=t -c user.email=t@t commit -q -m start").status, 0);
    // Read from the README, so that the line it shows is the line tested.
    std::ifstream readme(fs::path(FSNAP_SOURCE_DIR) / "README.md");
    std::string line;
    std::string excludeLine;
    while (std::getline(readme, line))
        if (line.starts_with("    **/_*/[0-9]")) excludeLine = line.substr(4);
    ASSERT_NE(excludeLine, "") << "the README shows no line for .git/info/exclude";
    writeFile("repo/.git/info/exclude", excludeLine + "\n");

    fs::current_path("repo");
    const auto run = runFsnap({"--recursive", "."});
    fs::current_path("..");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(fs::is_directory("repo/docs/_plan.md"));
    ASSERT_TRUE(fs::is_directory("repo/_build/_out.txt"));
    EXPECT_EQ(runShell(inRepo + git(home) + "status --porcelain --untracked-files=all").out, "");
    // A file of the user's in a folder that begins with "_" is still seen.
    writeFile("repo/_build/new.txt", "new");
    EXPECT_EQ(runShell(inRepo + git(home) + "status --porcelain --untracked-files=all").out,
              "?? _build/new.txt\n");
}

}  // namespace
}  // namespace fsnap
