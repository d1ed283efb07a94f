// SPDX-License-Identifier: MIT
#include "watch_steps.hpp"

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "system_behaviour.hpp"

namespace fsnap::test {

std::unique_ptr<RunningFsnap> startWatch(const std::vector<std::string>& names, const std::string& settle,
                                         const std::vector<std::string>& options) {
    std::vector<std::string> args{"--watch", "--settle", settle};
    args.insert(args.end(), options.begin(), options.end());
    // A "--" with no name after it is a usage error, not the watch list, so it goes in only with
    // names. Before them it keeps a name that begins with dashes from being read as an option.
    if (!names.empty()) {
        args.emplace_back("--");
        args.insert(args.end(), names.begin(), names.end());
    }
    return std::make_unique<RunningFsnap>(args);
}

std::unique_ptr<RunningFsnap> watchNewFiles(const NewFiles& files, const std::string& settle) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        writeFile(std::filesystem::u8path(name), bytes);
        names.push_back(name);
    }
    auto run = startWatch(names, settle);
    // The lines are expected in the order of files, the same order in which the names were passed.
    for (const auto& [name, bytes] : files) expectSnapshotLine(*run, name, bytes);
    return run;
}

void expectSnapshotLine(RunningFsnap& run, const std::string& name, const std::string& bytes) {
    const auto line = run.outLine();
    ASSERT_TRUE(line) << "no snapshot of " << name << " reported";
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    // With no slash, npos + 1 wraps to 0 and file is the whole name. "docs/a.txt" splits into
    // "docs/" and "a.txt", so the line must read docs/_a.txt/STAMP_a.txt.
    const std::string file = name.substr(slash + 1);
    const auto quoted = [](const std::string& text) {
        // Each regex metacharacter gets a backslash ("$&" is the matched character); otherwise the
        // dot in "a.txt" would match any character.
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    const std::regex expected(quoted(shownPath(folder + "_" + file + "/")) + stampPattern + "_" +
                              quoted(file));
    EXPECT_TRUE(std::regex_match(*line, expected)) << *line << " is not a snapshot of " << name;
    EXPECT_EQ(readFile(std::filesystem::u8path(*line)), bytes) << *line;
}

}  // namespace fsnap::test
