// SPDX-License-Identifier: MIT
// Windows device names: CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and CONIN$,
// CONOUT$) open a device in every folder and with every extension. Each is
// refused before anything is opened, so nothing hangs (a run that hung would
// be ended by the test runner and fail), no empty "snapshot" of a device is
// made, and the run goes on.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "snapshots.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::runFsnap;
using test::writeFile;
using Names = std::vector<std::string>;

const Names deviceNames{"CON",      "con",    "Con.Log",    "con ",          "PRN",      "Prn",
                        "AUX",      "aux",    "aux.txt",    "NUL",           "nul",      "nul.txt",
                        "nul .txt", "NUL...", "NUL.tar.gz", "COM1",          "com9.txt", "LPT1",
                        "lpt9",     "CONIN$", "conout$",    "docs\\com3.log"};

std::string refusal(const std::string& name) {
    return "fsnap: cannot snapshot '" + name + "': is a device name, not a file\n";
}

class DeviceNames : public test::InFreshFolder {
protected:
    void SetUp() override {
        fs::create_directory("docs");
        writeFile("a.txt", "a");
    }
};

TEST_F(DeviceNames, AreRefusedInAWatchList) {
    for (const auto& name : deviceNames) {
        SCOPED_TRACE(name);
        writeFile("._", name + "\na.txt\n");
        const auto run = runFsnap({});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "0 " + name + "\n1 a.txt\n");
        EXPECT_EQ(run.err, refusal(name));
        EXPECT_EQ(listFolder("."), (Names{"._", "_a.txt", "a.txt", "docs"}));
        EXPECT_EQ(listFolder("docs"), Names{});
    }
}

TEST_F(DeviceNames, AreRefusedOnTheCommandLine) {
    Names args = deviceNames;
    args.push_back("a.txt");
    const auto run = runFsnap(args);
    EXPECT_EQ(run.exitCode, 1);
    std::string err;
    for (const auto& name : deviceNames) err += refusal(name);
    EXPECT_EQ(run.err, err);
    test::expectOneSnapshot("a.txt", "a");
    EXPECT_EQ(listFolder("."), (Names{"_a.txt", "a.txt", "docs"}));
    EXPECT_EQ(listFolder("docs"), Names{});
}

}  // namespace
}  // namespace fsnap
