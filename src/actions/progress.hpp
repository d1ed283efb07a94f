// SPDX-License-Identifier: MIT
// The progress line of a run that takes, restores or prunes many files: on
// standard error, when it is a terminal and the run has more than one file
// to do, one line rewritten in place a few times a second and erased at the
// end. Scripts, pipes and scheduled runs, whose standard error is no
// terminal, see none of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsnap::actions {

// One run's progress line, from the moment it knows how many files it has
// to do until it goes out of scope, where the line is erased.
class Progress {
public:
    explicit Progress(std::size_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more file done (made, skipped or failed), with the bytes it copied.
    void fileDone(std::uint64_t bytes = 0);

private:
    std::size_t total_;
    std::size_t done_ = 0;
    std::uint64_t bytes_ = 0;
    std::int64_t drawnAt_ = 0;  // when the line was last drawn; 0 before the first
    bool active_;
};

// Takes the progress line off the terminal, if one is shown, so that a line
// written next stands on a line of its own; the next update draws it again.
// report() and printed() call it before they write.
void clearProgress();

}  // namespace fsnap::actions
