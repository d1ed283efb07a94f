// SPDX-License-Identifier: MIT
// fsnap --list: each file's snapshots, oldest first, with the local date and
// time each was taken, its size and its path; only the file's own snapshots.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_bytes.hpp"
#include "platform/clock.hpp"
#include "process.hpp"
#include "scoped_temp_dir.hpp"
#include "system_behaviour.hpp"

namespace fsnap {
namespace {

namespace fs = std::filesystem;
using test::plantFile;
using test::runFsnap;
using test::shownPath;
using test::writeFile;

long long utcSeconds(int y, unsigned m, unsigned d, int h, int min, int s) {
    using namespace std::chrono;
    return sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count() * 86400LL + h * 3600LL +
           min * 60LL + s;
}

// The date --list shows for a moment, read in this process's time zone,
// which fsnap shares.
std::string localDate(long long seconds) {
    const platform::LocalTime local = platform::localTimeAt(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day,
                  local.hour, local.minute, local.second);
    return text;
}

class List : public testing::Test {
protected:
    test::ScopedTempDir dir_;
};

TEST_F(List, OldestFirstByWhenTakenWithSizesAndTheSameAsNowMark) {
    const long long copiedLater = utcSeconds(2026, 12, 16, 10, 0, 0);
    fs::create_directory("_notes.md");
    // Each snapshot's modification time is when it was taken; stamps are
    // written here in the local zone of the moment.
    const struct {
        long long taken;
        const char* bytes;
    } snapshots[] = {
        {utcSeconds(2026, 12, 15, 16, 42, 10), "yesterday\n"},
        {utcSeconds(2024, 2, 29, 9, 0, 0), "leap day\n"},
        {utcSeconds(2024, 3, 1, 8, 0, 0), "first of March\n"},
        {utcSeconds(2056, 12, 31, 12, 0, 0), "before the wrap\n"},
        {utcSeconds(2057, 1, 2, 12, 0, 0), "after the wrap\n"},
    };
    std::vector<std::string> names;
    for (const auto& s : snapshots) {
        const platform::LocalTime local = platform::localTimeAt(s.taken);
        using namespace std::chrono;
        const year_month_day shifted{sys_days{year{local.year + 543} / local.month / local.day}};
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d.%02u.%02u.%02d.%02d.%02d",
                      static_cast<int>(shifted.year()) % 100, static_cast<unsigned>(shifted.month()),
                      static_cast<unsigned>(shifted.day()), local.hour, local.minute, local.second);
        names.push_back(std::string(stamp) + "_notes.md");
        plantFile("_notes.md/" + names.back(), s.bytes, s.taken);
    }
    // Copied without its times: its stamp dates it, three years back.
    plantFile("_notes.md/66.01.10.08.00.00_notes.md", "copied\n", copiedLater);
    // Nothing else in the folder is a snapshot of notes.md.
    writeFile("_notes.md/.fsnap-12-0.tmp", "pending");
    writeFile("_notes.md/notes.md.bak", "x");
    writeFile("_notes.md/69.02.29.10.00.00_notes.md", "invalid stamp");
    writeFile("_notes.md/69.12.15.17.42.10_other.md", "another file's");
    writeFile("_notes.md/69.12.15.17.42.10_notes.md.orig", "another name");
    fs::create_directory("_notes.md/69.12.15.17.42.11_notes.md");
    // The file holds what one snapshot holds; another of that size differs.
    writeFile("notes.md", "leap day\n");
    plantFile("_notes.md/69.12.16.08.00.00_notes.md", "leap dax\n", utcSeconds(2026, 12, 16, 8, 0, 0));

    const auto run = runFsnap({"--list", "notes.md"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string want;
    // Sizes right-aligned to the widest, 16.
    const auto line = [&](long long taken, std::size_t size, const std::string& name, bool same = false) {
        want += localDate(taken) + "  " + (size < 10 ? " " : "") + std::to_string(size) + "  " +
                shownPath("_notes.md/" + name) + (same ? "  (same as now)" : "") + "\n";
    };
    // The copied snapshot's moment is its stamp read as a local time.
    const std::string copiedLine =
        "2023-01-10 08:00:00   7  " + shownPath("_notes.md/66.01.10.08.00.00_notes.md") + "\n";
    want += copiedLine;
    line(snapshots[1].taken, 9, names[1], true);
    line(snapshots[2].taken, 15, names[2]);
    line(snapshots[0].taken, 10, names[0]);
    line(utcSeconds(2026, 12, 16, 8, 0, 0), 9, "69.12.16.08.00.00_notes.md");
    line(snapshots[3].taken, 16, names[3]);
    line(snapshots[4].taken, 15, names[4]);
    EXPECT_EQ(run.out, want);
}

// Dates in a zone with daylight saving time, as the user there reads them.
TEST_F(List, DatesInTheLocalZoneAcrossTheRepeatedHourAndAnotherZone) {
    if (!test::timeZoneFromEnvironment())
        GTEST_SKIP() << "the time zone comes from the system's settings here";
    test::RunOptions berlin;
    berlin.environment = {{"TZ", "Europe/Berlin"}};
    fs::create_directory("_a.txt");
    // 2026-10-25: 02:00-03:00 happens twice in Berlin. 02:45 in the first
    // pass comes before 02:30 in the second, though its name sorts after.
    plantFile("_a.txt/69.10.25.02.45.00_a.txt", "first pass", utcSeconds(2026, 10, 25, 0, 45, 0));
    plantFile("_a.txt/69.10.25.02.30.00_a.txt", "second pass", utcSeconds(2026, 10, 25, 1, 30, 0));
    // Taken at 12:00 in New York (16:00 UTC): its stamp's clock reads
    // 12:00, and that is what it shows in Berlin too.
    plantFile("_a.txt/69.06.01.12.00.00_a.txt", "new york", utcSeconds(2026, 6, 1, 16, 0, 0));
    // Copied without its times: its stamp, read in Berlin, dates it.
    plantFile("_a.txt/69.07.01.12.00.00_a.txt", "copied", utcSeconds(2026, 12, 16, 10, 0, 0));
    const auto run = runFsnap({"--list", "a.txt"}, berlin);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "2026-06-01 12:00:00   8  _a.txt/69.06.01.12.00.00_a.txt\n"
              "2026-07-01 12:00:00   6  _a.txt/69.07.01.12.00.00_a.txt\n"
              "2026-10-25 02:45:00  10  _a.txt/69.10.25.02.45.00_a.txt\n"
              "2026-10-25 02:30:00  11  _a.txt/69.10.25.02.30.00_a.txt\n");
    EXPECT_EQ(run.err, "");
}

// Several names: a heading for each that has snapshots, a blank line
// between; paths as the user gave the folders; a missing file still shows
// its history; a name with neither file nor snapshots fails on its own.
TEST_F(List, SeveralFilesFoldersAndMissingOnes) {
    fs::create_directories("docs/_plan.md");
    fs::create_directory("_gone.txt");
    const long long taken = utcSeconds(2026, 12, 1, 12, 0, 0);
    plantFile("docs/_plan.md/69.12.01.12.00.00_plan.md", "plan", taken);
    plantFile("_gone.txt/69.12.01.12.00.00_gone.txt", "gone", taken);
    writeFile("docs/plan.md", "plan");
    writeFile("fresh.txt", "no snapshots yet");
    const std::string date = localDate(taken);

    const auto run = runFsnap({"--list", "docs/plan.md", "fresh.txt", "missing.txt", "gone.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, shownPath("docs/plan.md:\n" + date +
                                 "  4  docs/_plan.md/69.12.01.12.00.00_plan.md  (same as now)\n" +
                                 "\ngone.txt:\n" + date + "  4  _gone.txt/69.12.01.12.00.00_gone.txt\n"));
    EXPECT_EQ(run.err,
              "fsnap: cannot list 'missing.txt': " + test::failureText(test::Failure::noSuchFile) + "\n");

    // One name: no heading. The watch list gives the names when none is.
    const auto one = runFsnap({"--list", "docs/plan.md"});
    EXPECT_EQ(one.out, shownPath(date + "  4  docs/_plan.md/69.12.01.12.00.00_plan.md  (same as now)\n"));
    writeFile("._", "gone.txt\ndocs/plan.md\n");
    const auto listed = runFsnap({"--list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, shownPath("gone.txt:\n" + date +
                                    "  4  _gone.txt/69.12.01.12.00.00_gone.txt\n\ndocs/plan.md:\n" + date +
                                    "  4  docs/_plan.md/69.12.01.12.00.00_plan.md  (same as now)\n"));
}

}  // namespace
}  // namespace fsnap
