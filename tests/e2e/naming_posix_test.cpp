// SPDX-License-Identifier: MIT
// Naming where names are bytes (POSIX systems): a name that is not UTF-8.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"

namespace fsnap {
namespace {

using test::listFolder;
using test::readFile;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

using Naming = test::InFreshFolder;

// Names are bytes: one that is not UTF-8 is printed and snapshotted as is.
// (Not at the very start of the list with FF FE, which marks UTF-16.)
TEST_F(Naming, NameThatIsNotUtf8) {
    const std::string name = "\x80\xFF\xFE.txt";
    writeFile(name, "bytes");
    writeFile("._", name + "\n");

    const auto run = runFsnap({});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 " + name + "\n");
    const Names files = listFolder("_" + name);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(17), "_" + name);
    EXPECT_EQ(readFile("_" + name + "/" + files[0]), "bytes");
}

}  // namespace
}  // namespace fsnap
