// SPDX-License-Identifier: MIT
// The progress line on a terminal.
#include "actions/progress.hpp"

#include <string>

#include "messages.hpp"
#include "platform/clock.hpp"
#include "platform/output.hpp"

namespace fsnap::actions {
namespace {

// How often the line is rewritten at most: a few times a second.
constexpr std::int64_t redrawNanoseconds = 200'000'000;

// The width of the line on the terminal now, 0 when none is shown: what
// clearProgress takes away, whoever writes next. One run shows one line.
std::size_t shownWidth = 0;

// Erased by blanks, not by a terminal's escape sequence, so that every
// console shows it alike.
std::string erased(std::size_t width) { return "\r" + std::string(width, ' ') + "\r"; }

}  // namespace

Progress::Progress(std::size_t total)
    : total_(total), active_(total > 1 && platform::isTerminal(platform::Stream::error)) {}

Progress::~Progress() { clearProgress(); }

void Progress::fileDone(std::uint64_t bytes) {
    if (!active_) return;
    ++done_;
    bytes_ += bytes;
    const std::int64_t now = platform::nowNanoseconds();
    // The first file shows the line; then a few times a second (also after
    // another line took it away), whatever the clock did meanwhile.
    if (drawnAt_ != 0 && now - drawnAt_ < redrawNanoseconds && now >= drawnAt_) return;
    const std::string text = runProgressText(done_, total_, bytes_);
    platform::writeErr(erased(shownWidth) + text);
    shownWidth = text.size();
    drawnAt_ = now;
}

void clearProgress() {
    if (shownWidth == 0) return;
    platform::writeErr(erased(shownWidth));
    shownWidth = 0;
}

}  // namespace fsnap::actions
