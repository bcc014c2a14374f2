/*
 * Checks that what is learned about a folder's photos survives a save and a load, and that
 * whatever is not a whole, matching facts file counts as no facts. The tests fill a BurstFacts
 * through forFile, hand it to BurstStore::save, and look entries up again by name and file stamp
 * in what load returns. The later tests build on that round trip: one reopens a folder of real
 * files and counts the headers read again, another puts things that are not ordinary small files
 * at the store's path.
 */
#include "bursts/burst_store.h"

#include "bursts/capture_time_reader.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "support/jpeg_fixtures.h"
#include "support/deadline.h"
#include "support/planted_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pelamira {
namespace {

using test::TempDir;

// The modification time is the same for all sample photos, so their stamps differ by size alone.
PhotoFacts factsWith(std::int64_t size, bool headerRead, std::optional<std::int64_t> time,
    std::optional<std::uint64_t> hash, std::optional<double> sharpness)
{
    PhotoFacts f;
    f.stamp = FileStamp { size, 1797340228, 123456789 };
    f.headerRead = headerRead;
    f.captureTime = time;
    f.hash = hash;
    f.sharpness = sharpness;
    return f;
}

TEST(BurstStoreTest, KeepsEveryFactOfEveryNameExactly)
{
    TempDir dir;
    const BurstStore store(dir.file("state/pelamira"));
    // The values sit where a text format could blur them: a hash of 0, a sharpness of 0.0 and a
    // time of 0 must not come back as absent, a time before 1970 keeps its sign, and 1e-300 and
    // the long fraction must come back as the same double. The names hold a space, a tab, a line
    // break and a percent sign, which would break a line-based file if written as they are.
    const std::vector<std::pair<std::string, PhotoFacts>> photos = {
        { "IMG_0001.JPG", factsWith(1, true, 1797340228250, 0x0123456789ABCDEFull, 0.1) },
        { "a b.jpg", factsWith(2, false, std::nullopt, std::nullopt, std::nullopt) },
        { "no date.jpg", factsWith(3, true, std::nullopt, 0, 0.0) },
        { "tab\t and\nbreak.jpg",
            factsWith(4, true, -86400000, std::numeric_limits<std::uint64_t>::max(), 1e-300) },
        { "100% 旅行.JPG", factsWith(5, true, 0, std::nullopt, 123.456789012345678) },
    };
    BurstFacts facts("/photos/trip");
    for (const auto& [name, f] : photos)
        facts.forFile(name, f.stamp) = f;
    EXPECT_TRUE(facts.modified());
    // Saving also clears the modified mark, which is why save takes the facts by non-const
    // reference.
    store.save(facts);
    EXPECT_FALSE(facts.modified());

    // Asked for with a trailing slash, the folder must lead to the same facts and come back
    // without the slash.
    const BurstFacts loaded = store.load("/photos/trip/");
    EXPECT_EQ(loaded.folder(), "/photos/trip");
    EXPECT_EQ(loaded.size(), photos.size());
    EXPECT_FALSE(loaded.modified());
    for (const auto& [name, f] : photos) {
        const PhotoFacts* found = loaded.find(name, f.stamp);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(*found, f) << name;
    }
    // The same name, size and second with other nanoseconds is another state of the file, so its
    // facts must not be found.
    EXPECT_EQ(loaded.find("IMG_0001.JPG", FileStamp { 1, 1797340228, 0 }), nullptr);
    EXPECT_EQ(loaded.find("IMG_0002.JPG", FileStamp { 1, 1797340228, 123456789 }), nullptr);
    EXPECT_EQ(store.load("/photos/other").size(), 0u);
}

TEST(BurstStoreTest, AnythingButAWholeFileOfTheFolderIsNoFacts)
{
    TempDir dir;
    const BurstStore store(dir.file("state"));
    BurstFacts facts("/photos/trip");
    facts.forFile("a.jpg", FileStamp { 1, 2, 3 }).sharpness = 0.5;
    store.save(facts);
    const std::string good = test::readBytes(store.path("/photos/trip"));
    ASSERT_EQ(store.load("/photos/trip").size(), 1u);

    // The photo's line holds the stamp's size, seconds and nanoseconds, then the capture time, the
    // hash, the sharpness and the name. Here "?" stands for a header not yet read and "-" for no
    // hash, since the test set the sharpness alone.
    const std::string photoLine = "photo 1 2 3 ? - 0.5 a.jpg\n";
    ASSERT_NE(good.find(photoLine), std::string::npos);
    const std::string head = good.substr(0, good.find(photoLine));
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The cases built on `head` keep the valid start of the file and spoil one field of the
    // photo's line, so a refusal can come from that field alone. The "another folder" case is well
    // formed in itself but names a folder other than the one asked for.
    const Case cases[] = {
        { "empty", "" },
        { "cut inside the last line", good.substr(0, good.size() - 3) },
        { "another version", "pelamira bursts 0" + good.substr(good.find('\n')) },
        { "another folder", good.substr(0, good.find('\n')) + "\nfolder /photos/other\n" + photoLine },
        { "a time that is no number", head + "photo 1 2 3 12x - 0.5 a.jpg\n" },
        { "a hash that is no number", head + "photo 1 2 3 ? xyz 0.5 a.jpg\n" },
        { "a bad escape in the name", head + "photo 1 2 3 ? - 0.5 a%G1.jpg\n" },
        { "no name", head + "photo 1 2 3 ? - 0.5\n" },
        { "a line of another kind", head + "picture 1 2 3 ? - 0.5 a.jpg\n" },
    };
    // A refused file yields an empty BurstFacts that still carries the folder asked for, so the
    // caller can fill and save it like a first opening; no exception is expected.
    for (const Case& c : cases) {
        test::writeBytes(store.path("/photos/trip"), c.bytes);
        const BurstFacts loaded = store.load("/photos/trip");
        EXPECT_EQ(loaded.size(), 0u) << c.what;
        EXPECT_EQ(loaded.folder(), "/photos/trip") << c.what;
    }

    // A state folder that cannot be made: a file stands where it should be.
    test::writeBytes(dir.file("blocked"), "");
    // Unlike a load, which falls back to no facts, a save that cannot write has to tell its
    // caller.
    BurstFacts other("/photos/x");
    EXPECT_THROW(BurstStore(dir.file("blocked")).save(other), AppError);
}

// What an opening of the folder does with the facts kept from the last one: reads the header of
// each photo whose file it has no facts for; returns how many it read.
int readHeaders(BurstFacts& facts, const std::string& folder, const std::vector<std::string>& names)
{
    CaptureTimeReader reader;
    int read = 0;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const auto stamp = fileStamp(path);
        // The stamp is part of the lookup, so a changed file counts as unknown here. A file whose
        // stamp cannot be had is passed over and not counted.
        if (!stamp || facts.find(name, *stamp))
            continue;
        PhotoFacts& f = facts.forFile(name, *stamp);
        f.captureTime = reader.read(path);
        // Set even when no time was found; otherwise a photo without a date would look unread at
        // the next opening and be read again.
        f.headerRead = true;
        ++read;
    }
    facts.keepOnly(names);
    return read;
}

void writePhoto(const std::string& path, const char* date, long long mtimeSeconds)
{
    test::writeBytes(path,
        test::withSegment(test::encodeSolidJpeg(16, 16, { 1, 2, 3 }), test::exifCaptureSegment(date, "")));
    // A fixed modification time makes the stamp depend on the test's arguments and not on the
    // moment of writing. Both entries, access and modification, get the same value.
    const timespec times[2] = { { mtimeSeconds, 0 }, { mtimeSeconds, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(BurstStoreTest, AnOpeningAfterASaveReadsOnlyWhatChanged)
{
    TempDir dir;
    const std::string folder = dir.file("photos");
    test::makeDir(folder);
    writePhoto(folder + "/a.jpg", "2026:12:15 13:10:28", 1000);
    writePhoto(folder + "/b.jpg", "2026:12:15 13:10:29", 1000);
    writePhoto(folder + "/c.jpg", "0000:00:00 00:00:00", 1000);
    const std::vector<std::string> names = { "a.jpg", "b.jpg", "c.jpg" };
    const BurstStore store(dir.file("state"));

    BurstFacts first = store.load(folder);
    EXPECT_EQ(readHeaders(first, folder, names), 3);
    store.save(first);

    BurstFacts second = store.load(folder);
    EXPECT_EQ(readHeaders(second, folder, names), 0);
    EXPECT_FALSE(second.modified());
    const auto stampOf = [&](const char* name) { return fileStamp(folder + "/" + name).value(); };
    EXPECT_EQ(second.find("b.jpg", stampOf("b.jpg"))->captureTime,
        first.find("b.jpg", stampOf("b.jpg"))->captureTime);
    EXPECT_TRUE(second.find("c.jpg", stampOf("c.jpg"))->headerRead); // read, and without a date: not again

    // The same size with another modification time, and a file that grew: both are read again;
    // a photo that left is forgotten.
    writePhoto(folder + "/a.jpg", "2026:12:15 13:10:40", 2000);
    // The extra bytes go after the end of the JPEG, so the picture and its date stay as they were
    // and the changed stamp alone causes the new read.
    test::writeBytes(folder + "/b.jpg", test::readBytes(folder + "/b.jpg") + "more");
    // The file c.jpg is still on disk; it is dropped because keepOnly goes by the list of names.
    const std::vector<std::string> now = { "a.jpg", "b.jpg" };
    EXPECT_EQ(readHeaders(second, folder, now), 2);
    EXPECT_EQ(second.size(), 2u);
    // 13:10:40 is twelve seconds after 13:10:28, which is 1797340228 in seconds: 1797340240, times
    // 1000.
    EXPECT_EQ(second.find("a.jpg", stampOf("a.jpg"))->captureTime, 1797340240000);
    store.save(second);
    BurstFacts third = store.load(folder);
    EXPECT_EQ(readHeaders(third, folder, now), 0);
}

// A facts file linked to /dev/zero would be read until memory runs out, a FIFO would block the
// reading thread for ever: each is no facts, at once, and the next save replaces it.
TEST(BurstStoreTest, APlantedFifoLinkOrHugeFileIsNoFactsAndIsWrittenOver)
{
    for (const test::Planting& planting : test::plantings()) {
        SCOPED_TRACE(planting.what);
        TempDir dir;
        const BurstStore store(dir.file("state"));
        BurstFacts facts("/photos/trip");
        facts.forFile("a.jpg", FileStamp { 1, 2, 3 }).sharpness = 0.5;
        store.save(facts);
        const std::string file = store.path("/photos/trip");
        // The save before this made the state folder and gave the path; the file must go first so
        // that the planted thing can take its name.
        ASSERT_TRUE(::unlink(file.c_str()) == 0 && planting.make(file, BurstStore::kMaxFactsBytes));
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [&] {
            EXPECT_EQ(store.load("/photos/trip").size(), 0u);
        })) << "a read hangs";
        // The facts were already saved once and have not changed since, so this save has to write
        // without regard to the modified mark.
        store.save(facts);
        EXPECT_EQ(store.load("/photos/trip").size(), 1u);
        // lstat does not follow a link, so a link left in place, with the facts written through it
        // to its target, would show up here as no regular file.
        struct stat st { };
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

} // namespace
} // namespace pelamira
