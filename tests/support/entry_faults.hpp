// SPDX-License-Identifier: MIT
// Watch-list entries that cannot be snapshotted. The run over a.txt, the
// entry and c.txt reports the entry's failure in one line, snapshots the
// neighbours, and leaves everything else exactly as it was: no new folder,
// and a folder that was there, with its earlier snapshot, untouched.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.hpp"

namespace fsnap::test {

struct EntryFault {
    const char* title;
    std::string name;                 // the entry, as the watch list holds it
    std::function<void()> makeFault;  // makes the entry what it is
    std::string errorLine;            // the whole line on standard error
    // Whether to run it a second time with the entry's snapshot folder in
    // place, holding an earlier snapshot.
    bool withFolderToo = true;
    // Adjusts how fsnap is run (a file-size limit, for one).
    std::function<void(RunOptions&)> adjust = {};
    // Runs fsnap, when not simply as runFsnap does.
    std::function<RunResult(const RunOptions&)> run = {};
    // Why this fault cannot be caused here; empty where it can.
    std::function<std::string()> untestable = {};
};

struct EntryFaultRun {
    const EntryFault* fault;
    bool withFolder;
};

inline void PrintTo(const EntryFaultRun& run, std::ostream* out) {
    *out << run.fault->title << (run.withFolder ? " with its folder" : "");
}

// Each fault once, and a second time with its folder where that applies.
inline std::vector<EntryFaultRun> runsOf(std::span<const EntryFault> faults) {
    std::vector<EntryFaultRun> runs;
    for (const auto& fault : faults) {
        runs.push_back({&fault, false});
        if (fault.withFolderToo) runs.push_back({&fault, true});
    }
    return runs;
}

inline std::string nameOfRun(const testing::TestParamInfo<EntryFaultRun>& info) {
    return std::string(info.param.fault->title) + (info.param.withFolder ? "WithItsFolder" : "");
}

class EntryFaults : public FaultRun, public testing::WithParamInterface<EntryFaultRun> {};

}  // namespace fsnap::test
