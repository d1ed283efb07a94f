// SPDX-License-Identifier: MIT
// The diff engine alone, for the benchmark: prints the unified diff of two
// files as `diff -u` would (without times), or the binary files line. Exit
// status 0 when they are equal, 1 when they differ, 2 on trouble. Built by
// bench/run.sh against the release build's fsnap_core.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "files/unified_diff.hpp"

namespace {

bool readWhole(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: diff_bench OLD NEW\n", stderr);
        return 2;
    }
    std::string oldBytes;
    std::string newBytes;
    for (const auto& [path, bytes] : {std::pair{argv[1], &oldBytes}, std::pair{argv[2], &newBytes}}) {
        if (!readWhole(path, *bytes)) {
            std::fprintf(stderr, "diff_bench: cannot read '%s'\n", path);
            return 2;
        }
    }
    if (oldBytes == newBytes) return 0;
    const std::string out = fsnap::looksBinary(oldBytes) || fsnap::looksBinary(newBytes)
                                ? fsnap::binaryDiffLine(argv[1], argv[2])
                                : fsnap::unifiedDiff(oldBytes, newBytes, argv[1], argv[2]);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 1;
}
