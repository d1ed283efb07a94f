// SPDX-License-Identifier: MIT
// The folder and last part of a path, on this platform's rules.
#include <gtest/gtest.h>

#include "platform/names.hpp"
#include "platform/path_parts.hpp"

namespace fsnap::platform {
namespace {

// Runs tables of paths through splitPath and parentFolder and compares the results with the
// expected strings. In each row folder and last joined give the path again, so the separators stay
// with folder, while parent is a folder name without them unless it is a root.
TEST(PathParts, SplitsAtTheLastSeparatorAfterTheRoot) {
    const struct {
        const char* path;
        const char* folder;
        const char* last;
        // "a//b" has folder "a//" but parent "a": the whole run of separators goes. An empty
        // folder gives ".", and "/" stays as it is.
        const char* parent;
    } cases[] = {
        {"a.txt", "", "a.txt", "."},
        {"docs/plan.md", "docs/", "plan.md", "docs"},
        {"a/b/c", "a/b/", "c", "a/b"},
        {"/a", "/", "a", "/"},
        {"/", "/", "", "/"},
        {"docs/", "docs/", "", "docs"},
        {"a//b", "a//", "b", "a"},
        {"../x", "../", "x", ".."},
        {"", "", "", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PathParts parts = splitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.last, c.last);
        EXPECT_EQ(parentFolder(c.path), c.parent);
    }
}

// Windows also splits at backslashes and keeps drive and share roots.
TEST(PathParts, WindowsRootsAndSeparators) {
    // Asked at run time, so the table compiles on every platform but is checked only where a
    // backslash separates.
    if (!isSeparator('\\')) GTEST_SKIP() << "the backslash is no separator here";
    const struct {
        const char* path;
        const char* folder;
        const char* last;
        // A root keeps its form: "C:\\a.txt" gives "C:\\", but "C:a.txt" gives "C:" with no
        // separator added.
        const char* parent;
    } cases[] = {
        {"docs\\plan.md", "docs\\", "plan.md", "docs"},
        {"C:a.txt", "C:", "a.txt", "C:"},
        {"C:\\a.txt", "C:\\", "a.txt", "C:\\"},
        {"C:/work/a.txt", "C:/work/", "a.txt", "C:/work"},
        {"\\\\server\\share\\a.txt", "\\\\server\\share\\", "a.txt", "\\\\server\\share\\"},
        {"a/b\\c", "a/b\\", "c", "a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PathParts parts = splitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.last, c.last);
        EXPECT_EQ(parentFolder(c.path), c.parent);
    }
}

}  // namespace
}  // namespace fsnap::platform
