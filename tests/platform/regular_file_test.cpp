/*
 * Reads paths of several kinds and checks that bytes come back only for a regular file no larger
 * than the given limit, everything else giving nullopt or an errno value. The first test puts the
 * entries side by side in a temporary folder, runs a table of reads over them and then asks the
 * open call for its error codes. The second reads one file at chosen offsets through the
 * descriptor that the open call returned.
 */
#include "platform/regular_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pelamira {
namespace {

using test::TempDir;
using test::writeBytes;

// What sits at a path the program keeps for itself decides what a read gets; none of these may
// block or read without bound.
TEST(RegularFileTest, OnlyARegularFileWithinItsBoundIsRead)
{
    TempDir dir;
    writeBytes(dir.file("small"), "twelve bytes");
    writeBytes(dir.file("empty"), "");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.file("small").c_str(), dir.file("link").c_str()), 0);
    // The device has no end, so a read that waited for end of file here would not return.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ::mkdir(dir.file("folder").c_str(), 0700);

    const struct {
        const char* name;
        std::size_t limit;
        Links links;
        std::optional<std::string> read;
    } cases[] = {
        { "small", 12, Links::Refuse, "twelve bytes" },
        { "small", 11, Links::Refuse, std::nullopt },
        { "empty", 0, Links::Refuse, "" },
        { "fifo", 100, Links::Follow, std::nullopt },
        { "link", 100, Links::Refuse, std::nullopt },
        { "link", 100, Links::Follow, "twelve bytes" },
        { "zero", 1 << 20, Links::Follow, std::nullopt },
        { "zero", 1 << 20, Links::Refuse, std::nullopt },
        { "folder", 100, Links::Follow, std::nullopt },
        { "missing", 100, Links::Follow, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == Links::Refuse ? " refusing links" : " following links"));
        EXPECT_EQ(readRegularFile(dir.file(c.name), c.limit, c.links), c.read);
    }
    EXPECT_EQ(openRegularFile(dir.file("link"), Links::Refuse).error, ELOOP);
    EXPECT_EQ(openRegularFile(dir.file("missing"), Links::Follow).error, ENOENT);
    EXPECT_EQ(openRegularFile(dir.file("fifo"), Links::Follow).error, EINVAL);
    // The explicit length of 6 keeps the NUL inside the string; taken as a C path it would end at
    // "sm".
    EXPECT_EQ(openRegularFile(std::string("sm\0all", 6), Links::Follow).error, EINVAL);
}

TEST(RegularFileTest, ReadAtStopsShortOnlyAtTheEnd)
{
    TempDir dir;
    writeBytes(dir.file("f"), "0123456789");
    const RegularFile file = openRegularFile(dir.file("f"), Links::Refuse);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.size, 10);
    char buffer[8] = {};
    EXPECT_EQ(readAt(file.fd.get(), buffer, 4, 3), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    // Only bytes 6 to 9 are left, so asking for 8 gives 4; offset 20 lies past the end and gives
    // 0, not an error.
    EXPECT_EQ(readAt(file.fd.get(), buffer, 8, 6), 4);
    EXPECT_EQ(readAt(file.fd.get(), buffer, 8, 20), 0);
}

} // namespace
} // namespace pelamira
