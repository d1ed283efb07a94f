// SPDX-License-Identifier: MIT
// The progress line on a terminal.
#include "actions/progress.hpp"

#include <string>

#include "messages.hpp"
#include "platform/platform.hpp"

namespace fsnap::actions {
namespace {

// How often the line is rewritten at most: a few times a second.
constexpr std::int64_t redrawNanoseconds = 200'000'000;

// The run's progress; one run shows one line at a time.
struct Shown {
    bool active = false;
    std::size_t total = 0;
    std::size_t done = 0;
    std::uint64_t bytes = 0;
    std::size_t width = 0;  // of the line on the terminal now; 0 when none is
    std::int64_t drawnAt = 0;
};
Shown line;

// Erased by blanks, not by a terminal's escape sequence, so that every
// console shows it alike.
std::string erased(std::size_t width) { return "\r" + std::string(width, ' ') + "\r"; }

void draw() {
    const std::string text = runProgressText(line.done, line.total, line.bytes);
    std::string out = erased(line.width);
    out += text;
    line.width = text.size();
    line.drawnAt = platform::nowNanoseconds();
    platform::writeErr(out);
}

}  // namespace

Progress::Progress(std::size_t total) {
    line = {};
    line.active = total > 1 && platform::isTerminal(platform::Stream::error);
    line.total = total;
}

Progress::~Progress() {
    clearProgress();
    line.active = false;
}

void Progress::fileDone(std::uint64_t bytes) {
    if (!line.active) return;
    ++line.done;
    line.bytes += bytes;
    const std::int64_t now = platform::nowNanoseconds();
    // The first file shows the line; then a few times a second (also after
    // another line took it away), whatever the clock did meanwhile.
    if (line.drawnAt == 0 || now - line.drawnAt >= redrawNanoseconds || now < line.drawnAt) draw();
}

void clearProgress() {
    if (!line.active || line.width == 0) return;
    platform::writeErr(erased(line.width));
    line.width = 0;
}

}  // namespace fsnap::actions
