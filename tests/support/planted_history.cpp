// SPDX-License-Identifier: MIT
#include "planted_history.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "file_bytes.hpp"

namespace fsnap::test {
namespace {

namespace fs = std::filesystem;

struct Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

Fields fieldsOf(const std::string& moment) {
    Fields f;
    if (std::sscanf(moment.c_str(), "%d-%d-%d %d:%d:%d", &f.year, &f.month, &f.day, &f.hour, &f.minute,
                    &f.second) != 6)
        throw std::invalid_argument("not a moment: " + moment);
    return f;
}

}  // namespace

std::map<std::string, std::string> historyZone() { return {{"TZ", "UTC"}}; }

std::string stampAt(const std::string& moment) {
    Fields f = fieldsOf(moment);
    // No year counted 543 ahead is a leap year.
    if (f.month == 2 && f.day == 29) {
        f.month = 3;
        f.day = 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d.%02d.%02d.%02d", (f.year + 543) % 100, f.month, f.day,
                  f.hour, f.minute, f.second);
    return text;
}

long long secondsAt(const std::string& moment) {
    using namespace std::chrono;
    const Fields f = fieldsOf(moment);
    const sys_days day{year{f.year} / f.month / f.day};
    return day.time_since_epoch().count() * 86400LL + f.hour * 3600LL + f.minute * 60LL + f.second;
}

void setModified(const std::string& path, long long seconds) {
    using namespace std::chrono;
    const sys_seconds moment{std::chrono::seconds{seconds}};
    fs::last_write_time(fs::u8path(path), file_clock::from_sys(moment));
}

std::string plantSnapshot(const std::string& name, const std::string& moment, const std::string& bytes) {
    const std::string folder = "_" + name;
    fs::create_directory(fs::u8path(folder));
    const std::string path = folder + "/" + stampAt(moment) + "_" + name;
    writeFile(fs::u8path(path), bytes);
    setModified(path, secondsAt(moment));
    return path;
}

std::vector<std::string> snapshotsOf(const std::string& name) {
    std::vector<std::string> paths;
    for (const auto& file : listFolder(fs::u8path("_" + name))) paths.push_back("_" + name + "/" + file);
    return paths;
}

}  // namespace fsnap::test
