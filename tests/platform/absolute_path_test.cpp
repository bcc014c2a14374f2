/*
 * Checks how absolutePath completes a relative path from the current folder and strips trailing
 * separators.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelamira {
namespace {

TEST(AbsolutePathTest, RelativePathsHangBelowTheCurrentFolderAndNoPathKeepsATrailingSeparator)
{
    // The current folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    const auto startedIn = std::filesystem::current_path();
    std::filesystem::current_path("/usr/share");
    struct Case {
        const char* path;
        const char* absolute;
    };
    // Dots are resolved only in relative paths: "/a/./b" stays as it is, while "x/../y/" becomes
    // "/usr/share/y". A backslash and a colon are ordinary characters.
    for (const Case& c : { Case { "", "" }, Case { "/", "/" }, Case { "//", "/" }, Case { "/a/b/", "/a/b" },
             Case { "/a/./b", "/a/./b" }, Case { "照片", "/usr/share/照片" }, Case { ".", "/usr/share" },
             Case { "./", "/usr/share" }, Case { "..", "/usr" }, Case { "x/../y/", "/usr/share/y" },
             Case { "a\\b:c", "/usr/share/a\\b:c" } })
        EXPECT_EQ(absolutePath(c.path), c.absolute) << c.path;
    std::filesystem::current_path(startedIn);
}

} // namespace
} // namespace pelamira
