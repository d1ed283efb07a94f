// SPDX-License-Identifier: MIT
// Writing changed lines as the hunks of a unified diff.
#include "diff/unified_writer.hpp"

#include <algorithm>

namespace fsnap {
namespace {

// One run of deleted and inserted lines between two paired ones.
struct Change {
    std::size_t aBegin, aEnd, bBegin, bEnd;
};

// The runs of changes, in order. deleted and inserted have a clear flag
// after their last line, where the scans stop.
std::vector<Change> runsOf(const char* deleted, std::size_t aCount, const char* inserted,
                           std::size_t bCount) {
    std::vector<Change> runs;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < aCount || j < bCount) {
        if (deleted[i] || inserted[j]) {
            Change run{i, i, j, j};
            while (deleted[i]) ++i;
            while (inserted[j]) ++j;
            run.aEnd = i;
            run.bEnd = j;
            runs.push_back(run);
        } else {
            ++i;
            ++j;
        }
    }
    return runs;
}

// A hunk header's range: "start,count" with start counted from 1, "start"
// alone for one line, and the line before the range with ",0" for none.
void appendRange(std::string& out, std::size_t begin, std::size_t count) {
    if (count == 0) {
        out += std::to_string(begin) + ",0";
    } else if (count == 1) {
        out += std::to_string(begin + 1);
    } else {
        out += std::to_string(begin + 1) + "," + std::to_string(count);
    }
}

void appendLine(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string unifiedText(std::string_view oldLabel, std::string_view newLabel, const Lines& a, const Lines& b,
                        const std::vector<char>& deleted, const std::vector<char>& inserted,
                        std::size_t firstLine) {
    std::vector<char> deletedFlags(deleted);
    std::vector<char> insertedFlags(inserted);
    deletedFlags.push_back(0);
    insertedFlags.push_back(0);
    const std::vector<Change> runs = runsOf(deletedFlags.data(), a.count(), insertedFlags.data(), b.count());

    std::string out = "--- ";
    out += oldLabel;
    out += "\n+++ ";
    out += newLabel;
    out += '\n';
    for (std::size_t first = 0; first < runs.size();) {
        // A hunk takes in every further run that starts within twice the
        // context of the one before it ends.
        std::size_t last = first;
        while (last + 1 < runs.size() && runs[last + 1].aBegin - runs[last].aEnd <= 2 * contextLines) ++last;
        const std::size_t lead = std::min(contextLines, runs[first].aBegin);
        const std::size_t trail = std::min(contextLines, a.count() - runs[last].aEnd);
        const std::size_t aBegin = runs[first].aBegin - lead;
        const std::size_t bBegin = runs[first].bBegin - lead;
        out += "@@ -";
        appendRange(out, firstLine + aBegin, runs[last].aEnd + trail - aBegin);
        out += " +";
        appendRange(out, firstLine + bBegin, runs[last].bEnd + trail - bBegin);
        out += " @@\n";
        std::size_t i = aBegin;
        for (std::size_t k = first; k <= last; ++k) {
            for (; i < runs[k].aBegin; ++i) appendLine(out, ' ', a.line(i));
            for (; i < runs[k].aEnd; ++i) appendLine(out, '-', a.line(i));
            for (std::size_t j = runs[k].bBegin; j < runs[k].bEnd; ++j) appendLine(out, '+', b.line(j));
        }
        for (; i < runs[last].aEnd + trail; ++i) appendLine(out, ' ', a.line(i));
        first = last + 1;
    }
    return out;
}

}  // namespace fsnap
