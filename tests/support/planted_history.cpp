// SPDX-License-Identifier: MIT
#include "planted_history.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "file_bytes.hpp"
#include "platform/clock.hpp"
#include "system_behaviour.hpp"

namespace fsnap::test {
namespace {

namespace fs = std::filesystem;

platform::LocalTime readingOf(const std::string& moment) {
    platform::LocalTime local{};
    if (std::sscanf(moment.c_str(), "%d-%d-%d %d:%d:%d", &local.year, &local.month, &local.day, &local.hour,
                    &local.minute, &local.second) != 6)
        throw std::invalid_argument("not a moment: " + moment);
    return local;
}

// The seconds since 1970 at which UTC reads as local.
long long asIfUtc(const platform::LocalTime& local) {
    using namespace std::chrono;
    const sys_days day{year{local.year} / local.month / local.day};
    return day.time_since_epoch().count() * 86400LL + local.hour * 3600LL + local.minute * 60LL +
           local.second;
}

}  // namespace

long long secondsAt(const std::string& moment) {
    const long long wanted = asIfUtc(readingOf(moment));
    // Moves by the zone's offset until the reading is the one wanted: twice
    // is enough for a time the zone neither skips nor repeats.
    long long seconds = wanted;
    for (int i = 0; i < 3; ++i) seconds -= asIfUtc(platform::localTimeAt(seconds)) - wanted;
    if (asIfUtc(platform::localTimeAt(seconds)) != wanted)
        throw std::invalid_argument("a moment the local time zone skips: " + moment);
    return seconds;
}

std::string stampAt(const std::string& moment) {
    platform::LocalTime local = readingOf(moment);
    // No year counted 543 ahead is a leap year.
    if (local.month == 2 && local.day == 29) {
        local.month = 3;
        local.day = 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d.%02d.%02d.%02d", (local.year + 543) % 100, local.month,
                  local.day, local.hour, local.minute, local.second);
    return text;
}

std::string plantSnapshot(const std::string& name, const std::string& moment, const std::string& bytes) {
    // "docs/plan.md": the snapshot folder "docs/_plan.md" beside the file.
    const std::size_t slash = name.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = name.substr(parent.size());
    const std::string folder = parent + "_" + base;
    fs::create_directory(fs::u8path(folder));
    const std::string path = folder + "/" + stampAt(moment) + "_" + base;
    plantFile(fs::u8path(path), bytes, secondsAt(moment));
    return shownPath(path);
}

std::vector<std::string> snapshotsOf(const std::string& name) {
    std::vector<std::string> paths;
    for (const auto& file : listFolder(fs::u8path("_" + name)))
        paths.push_back(shownPath("_" + name + "/" + file));
    return paths;
}

}  // namespace fsnap::test
