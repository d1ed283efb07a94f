// SPDX-License-Identifier: MIT
// The command line on Windows is one text that fsnap splits itself: the
// words must come back as they were sent, quotes, backslashes and empty
// words included.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "files/files.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

using test::listFolder;
using test::runFsnap;
using Names = std::vector<std::string>;

using NamesAndOptions = test::InFreshFolder;

// A double quote cannot stand in a Windows file name, so the source cannot
// be opened, and the message shows the name as fsnap understood it.
TEST_F(NamesAndOptions, ArgumentsKeepQuotesAndBackslashes) {
    for (const std::string name : {"a\"b", "say \"hi\"", "a\\\"b", "a\\\\\"b", "\"", "x\" y"}) {
        SCOPED_TRACE(name);
        const auto run = runFsnap({name});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.starts_with("fsnap: cannot read '" + name + "': ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(listFolder("."), Names{});
    }
}

TEST_F(NamesAndOptions, EmptyArgumentNamesNoFile) {
    const auto run = runFsnap({""});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fsnap: cannot snapshot '': " + make_error_code(Error::noFileName).message() + "\n");
    EXPECT_EQ(listFolder("."), Names{});
}

}  // namespace
}  // namespace fsnap
