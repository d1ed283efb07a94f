// SPDX-License-Identifier: MIT
// fsnap's pending files as the POSIX tests see them: the kinds fsnap makes
// (unnamed where the file system takes that, else hidden and named), and
// hidden ones left behind.
#pragma once

#include <string>
#include <vector>

namespace fsnap::test {

// How fsnap makes its pending file: unnamed (O_TMPFILE) where the file
// system takes that, else under a hidden name.
enum class Pending { unnamed, named };

const char* describe(Pending pending);

// Whether the file system of folder takes unnamed files (O_TMPFILE).
bool takesUnnamedFiles(const std::string& folder);

// Both kinds where the current folder's file system takes unnamed files;
// else only the named one (which is then what fsnap makes anyway), with a
// note on standard output.
std::vector<Pending> pendingKinds();

// Hidden pending files (".fsnap-*") anywhere under the current folder.
std::vector<std::string> hiddenFiles();

}  // namespace fsnap::test
