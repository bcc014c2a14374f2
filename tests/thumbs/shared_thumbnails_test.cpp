/*
 * Checks a thumbnail cache on disk that is shared with other programs: how its files are named,
 * which size is chosen, what is written, and when an entry found there may be used. The fixture
 * puts a photo and a cache folder into a temporary directory and takes the photo's stamp, which
 * the later calls compare with the keys stored in a PNG. Entries come from two sides, from store
 * and storeFailure as this program writes them and from writeThumbnail in the role of another
 * program. Only the naming, size and environment tests do without the fixture, as they need no
 * files.
 */
#include "thumbs/shared_thumbnails.h"

#include "support/deadline.h"
#include "support/planted_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>

namespace pelamira {
namespace {

// Holds one photo and a cache whose folder does not exist at first, so the first write in a test
// also has to create the folders above it.
class SharedThumbnailsTest : public ::testing::Test {
protected:
    SharedThumbnailsTest()
        : cache(temp.path() + "/cache/thumbnails")
    {
        photo = temp.file("photo.jpg");
        test::writeBytes(photo, "the photo's bytes");
        // The stamp can only be taken once the photo is written, since it describes the file on
        // disk; tests that need a changed photo alter a copy of it.
        stamp = *fileStamp(photo);
    }
    // A picture of the photo, upright, as a decode gives it.
    static QImage picture(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(20, 140, 220));
        return image;
    }
    // A thumbnail as another program writes it, with the keys given.
    void writeThumbnail(int size, const std::function<void(QImage&)>& keys, QSize pixels = QSize(128, 96))
    {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(QColor(250, 10, 10));
        image.setText("Thumb::URI", QString::fromStdString(SharedThumbnails::uriOf(photo)));
        image.setText("Thumb::MTime", QString::number(stamp.modifiedSeconds));
        image.setText("Software", "another viewer");
        keys(image);
        // Saving an image creates no folders, so the size folder has to exist first.
        QDir().mkpath(QString::fromStdString(cache.folder() + "/" + SharedThumbnails::sizeFolder(size)));
        ASSERT_TRUE(image.save(QString::fromStdString(cache.thumbnailPath(photo, size)), "PNG"));
    }
    static int mode(const std::string& path)
    {
        struct stat st { };
        // The mask drops the file type and keeps the permission bits. A path that cannot be
        // examined gives -1, which equals no permission and so fails the comparison.
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }

    // Declared before the cache because members are initialised in this order and the cache's
    // folder is derived from the temporary path.
    test::TempDir temp;
    SharedThumbnails cache;
    std::string photo;
    FileStamp stamp;
};

// The name is a hash of the URI, so a single character escaped differently gives another file
// name, and programs sharing the cache would miss each other's thumbnails. The cases therefore pin
// down which characters are escaped: a space, #, ?, brackets, a semicolon, % and the UTF-8 bytes
// of other scripts are, in upper case hex, while =, &, @, + and ~ stay.
TEST(SharedThumbnailNamesTest, AreTheMd5OfTheCanonicalUri)
{
    // Worked out with: printf '%s' "$uri" | md5sum
    struct Case {
        const char* path;
        const char* uri;
        const char* md5;
    };
    const Case cases[] = {
        { "/home/me/My Photos/a b.jpg", "file:///home/me/My%20Photos/a%20b.jpg",
            "b23067982d984aa05cd2e61184fd1cd9" },
        { "/照片/貓.JPG", "file:///%E7%85%A7%E7%89%87/%E8%B2%93.JPG", "f7b66aef19e360abc48e410bf6bdac5a" },
        { "/p/#1?x=[y]&z;@+,$!'()*%~é.jpg", "file:///p/%231%3Fx=%5By%5D&z%3B@+,$!'()*%25~%C3%A9.jpg",
            "8f14e05faec9ed2529f03d391f5db593" },
        { "/tmp/100%.jpg", "file:///tmp/100%25.jpg", "2ba70347a30cce2a84756396bb7c6be1" },
    };
    const SharedThumbnails cache("/c/thumbnails");
    for (const Case& c : cases) {
        EXPECT_EQ(SharedThumbnails::uriOf(c.path), c.uri);
        EXPECT_EQ(SharedThumbnails::nameOf(c.path), std::string(c.md5) + ".png");
        EXPECT_EQ(cache.thumbnailPath(c.path, 256), "/c/thumbnails/large/" + std::string(c.md5) + ".png");
    }
    // The failure folder's name includes the program's version, which the build supplies as a
    // string literal and the compiler joins with its neighbours.
    EXPECT_EQ(cache.failurePath("/tmp/100%.jpg"),
        "/c/thumbnails/fail/pelamira-" PELAMIRA_TEST_VERSION "/2ba70347a30cce2a84756396bb7c6be1.png");
}

TEST(SharedThumbnailSizesTest, TheSmallestThatCoversIsChosen)
{
    struct Case {
        QSize photo; // upright
        QSize needed;
        int size;
    };
    // Both sides must be covered. A 6000 x 4000 photo gives 128 x 85 at the smallest size, so a
    // need of 128 x 86 already moves on to 256. A photo is never enlarged: 300 x 200 is cut to 256
    // x 170 at size 256, short of 290 x 195, but fits whole into 512.
    const Case cases[] = {
        { { 6000, 4000 }, { 100, 75 }, 128 }, // 128 x 85
        { { 6000, 4000 }, { 128, 86 }, 256 }, { { 6000, 4000 }, { 200, 150 }, 256 }, // 256 x 170
        { { 4000, 6000 }, { 150, 200 }, 256 }, { { 6000, 4000 }, { 300, 200 }, 512 },
        { { 6000, 4000 }, { 1000, 680 }, 1024 }, // 1024 x 682
        { { 6000, 4000 }, { 1000, 700 }, 0 }, // beyond every size
        { { 100, 80 }, { 300, 200 }, 128 }, // the whole photo is all there is
        { { 300, 200 }, { 290, 195 }, 512 }, // the whole photo again
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedThumbnails::sizeCovering(c.photo, c.needed), c.size)
            << c.photo.width() << "x" << c.photo.height() << " for " << c.needed.width() << "x"
            << c.needed.height();
    // The shorter side is rounded down: 4000 * 256 / 6000 is 170.67 and becomes 170.
    EXPECT_EQ(SharedThumbnails::thumbnailSize({ 6000, 4000 }, 256), QSize(256, 170));
    EXPECT_EQ(SharedThumbnails::thumbnailSize({ 100, 80 }, 256), QSize(100, 80));
}

TEST(SharedThumbnailPlaceTest, FollowsTheBaseDirectoryRules)
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv
    // changes the variable.
    const std::string saved = cacheHome ? cacheHome : "";
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    EXPECT_EQ(SharedThumbnails::fromEnvironment()->folder(), "/x/cache/thumbnails");
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1); // not absolute: ignored
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/h/me", 1);
    // With the relative path ignored, the folder falls back to .cache below HOME, which is why
    // HOME is replaced as well.
    EXPECT_EQ(SharedThumbnails::fromEnvironment()->folder(), "/h/me/.cache/thumbnails");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

TEST_F(SharedThumbnailsTest, AWrittenThumbnailCarriesTheKeysInPrivateFiles)
{
    // The picture may be a reduced decode, here 1500 x 1000, so the photo's full size is passed
    // separately; it is what the width and height keys below record.
    ASSERT_TRUE(cache.store(photo, stamp, picture({ 1500, 1000 }), { 6000, 4000 }, 256));
    const std::string path = cache.thumbnailPath(photo, 256);
    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.format(), "png");
    const QImage written = reader.read();
    EXPECT_EQ(written.size(), QSize(256, 170));
    EXPECT_EQ(written.text("Thumb::URI").toStdString(), SharedThumbnails::uriOf(photo));
    EXPECT_EQ(written.text("Thumb::MTime").toLongLong(), stamp.modifiedSeconds);
    EXPECT_EQ(written.text("Thumb::Size").toLongLong(), stamp.size);
    EXPECT_EQ(written.text("Thumb::Mimetype"), "image/jpeg");
    EXPECT_EQ(written.text("Thumb::Image::Width"), "6000");
    EXPECT_EQ(written.text("Thumb::Image::Height"), "4000");
    EXPECT_TRUE(written.text("Software").startsWith("Pelamira "));
    EXPECT_EQ(mode(path), 0600);
    EXPECT_EQ(mode(cache.folder()), 0700);
    EXPECT_EQ(mode(cache.folder() + "/large"), 0700);
    EXPECT_EQ(mode(temp.path() + "/cache"), 0700); // the cache folder did not exist either

    // And it is found again, as written.
    const QImage found = cache.find(photo, stamp, 256, { 200, 150 }, { 6000, 4000 });
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.size(), QSize(256, 170));
    // PNG loses nothing, so the colour can be compared exactly.
    EXPECT_EQ(found.pixel(10, 10), QColor(20, 140, 220).rgb());
}

TEST_F(SharedThumbnailsTest, AThumbnailIsReplacedWholeAndNoPartLeftBehind)
{
    ASSERT_TRUE(cache.store(photo, stamp, picture({ 200, 150 }), { 800, 600 }, 128));
    const std::string path = cache.thumbnailPath(photo, 128);
    const std::string before = test::readBytes(path);
    // A reader that has the old file open keeps reading it whole while it is replaced.
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    QImage other = picture({ 200, 150 });
    other.fill(Qt::yellow);
    ASSERT_TRUE(cache.store(photo, stamp, other, { 800, 600 }, 128));
    // The 16 spare bytes let a file that has grown show up as a difference instead of being cut to
    // the old length.
    std::string old(before.size() + 16, '\0');
    const ssize_t got = ::pread(reader, old.data(), old.size(), 0);
    ::close(reader);
    EXPECT_EQ(old.substr(0, static_cast<std::size_t>(got)), before);
    EXPECT_EQ(QImage(QString::fromStdString(path)).pixel(0, 0), QColor(Qt::yellow).rgb());
    // Replacing under the same name must leave one file; a second one would be a temporary that
    // was not cleared away.
    EXPECT_EQ(QDir(QString::fromStdString(cache.folder() + "/normal")).entryList(QDir::Files).size(), 1);

    // A write that cannot be placed leaves nothing behind: here a folder stands at its name.
    const std::string blocked = temp.file("blocked.jpg");
    test::writeBytes(blocked, "x");
    // A file cannot be moved over a folder, so the write fails at its last step, when the
    // temporary file may already exist. The folder itself is not counted below, as only files are
    // listed.
    test::makeDir(cache.thumbnailPath(blocked, 128));
    EXPECT_FALSE(cache.store(blocked, *fileStamp(blocked), picture({ 200, 150 }), { 800, 600 }, 128));
    EXPECT_EQ(QDir(QString::fromStdString(cache.folder() + "/normal")).entryList(QDir::Files).size(), 1);
    // Nor is anything written from a picture smaller than the thumbnail.
    EXPECT_FALSE(cache.store(photo, stamp, picture({ 100, 75 }), { 6000, 4000 }, 256));
}

TEST_F(SharedThumbnailsTest, AThumbnailIsValidOnlyForThePhotoAsItIs)
{
    struct Case {
        const char* what;
        std::function<void(QImage&)> keys;
        bool valid;
    };
    // The URI and the time are required and must match exactly, while the size is optional but
    // must be right if present: the first case carries none and is still valid.
    const Case cases[] = {
        { "as written", [](QImage&) {}, true },
        { "with the right size", [&](QImage& i) { i.setText("Thumb::Size", QString::number(stamp.size)); },
            true },
        { "with a wrong size", [&](QImage& i) { i.setText("Thumb::Size", QString::number(stamp.size + 1)); },
            false },
        { "of another file", [](QImage& i) { i.setText("Thumb::URI", "file:///elsewhere.jpg"); }, false },
        { "without a URI", [](QImage& i) { i.setText("Thumb::URI", QString()); }, false },
        { "of an older version",
            [&](QImage& i) { i.setText("Thumb::MTime", QString::number(stamp.modifiedSeconds - 1)); },
            false },
        { "without a time", [](QImage& i) { i.setText("Thumb::MTime", QString()); }, false },
    };
    for (const Case& c : cases) {
        writeThumbnail(128, c.keys);
        EXPECT_EQ(!cache.find(photo, stamp, 128, { 100, 75 }, { 800, 600 }).isNull(), c.valid) << c.what;
    }
    // The photo changed since: a newer file.
    writeThumbnail(128, [](QImage&) {});
    // The valid file was written again just before, as the last case left an unusable one; now
    // only the later time in the stamp can be the reason for finding nothing.
    FileStamp newer = stamp;
    newer.modifiedSeconds += 5;
    EXPECT_TRUE(cache.find(photo, newer, 128, { 100, 75 }, { 800, 600 }).isNull());
}

TEST_F(SharedThumbnailsTest, ALargerSizeServesWhenTheWantedOneIsMissingOrTooSmall)
{
    writeThumbnail(128, [](QImage&) {}, { 64, 48 }); // made small by its writer
    // The file stands in the right folder and its keys are valid, but 64 x 48 does not cover 100 x
    // 75.
    EXPECT_TRUE(cache.find(photo, stamp, 128, { 100, 75 }, { 800, 600 }).isNull());
    writeThumbnail(512, [](QImage&) {}, { 512, 384 });
    // The search goes on past the missing 256 size to the next file that covers the need, and
    // returns it at its own size.
    EXPECT_EQ(cache.find(photo, stamp, 128, { 100, 75 }, { 800, 600 }).size(), QSize(512, 384));
    // Nothing stands at 1024 yet, and the 512 x 384 file could not cover 600 x 450 either.
    EXPECT_TRUE(cache.find(photo, stamp, 1024, { 600, 450 }, { 800, 600 }).isNull());
    // A file far larger than any thumbnail is not even decoded.
    writeThumbnail(1024, [](QImage&) {}, { 1100, 20 });
    // The file would cover 600 x 10, so it is its width of 1100, above the 1024 of its folder,
    // that rules it out.
    EXPECT_TRUE(cache.find(photo, stamp, 1024, { 600, 10 }, { 8000, 600 }).isNull());
}

// A failure entry is a PNG with the same URI and time keys as a thumbnail, and it also keeps the
// error text, so a known failure can be reported again without a decode.
TEST_F(SharedThumbnailsTest, AFailureEntryHoldsForThatVersionOfThePhotoOnly)
{
    EXPECT_FALSE(cache.failure(photo, stamp));
    ASSERT_TRUE(cache.storeFailure(photo, stamp, "Wrong image format"));
    const std::string path = cache.failurePath(photo);
    EXPECT_EQ(mode(path), 0600);
    EXPECT_EQ(mode(cache.folder() + "/fail"), 0700);
    const QImage entry(QString::fromStdString(path));
    EXPECT_EQ(entry.text("Thumb::URI").toStdString(), SharedThumbnails::uriOf(photo));
    EXPECT_EQ(entry.text("Thumb::MTime").toLongLong(), stamp.modifiedSeconds);
    EXPECT_EQ(cache.failure(photo, stamp), std::optional<std::string>("Wrong image format"));
    FileStamp changed = stamp;
    // One second is enough to make the entry stale, so a photo that was repaired or replaced gets
    // another try.
    changed.modifiedSeconds += 1;
    EXPECT_FALSE(cache.failure(photo, changed));
    // Another program's failure entries are not ours to read.
    EXPECT_NE(path.find("/fail/pelamira-"), std::string::npos);
}

// A FIFO in place of a thumbnail would block open() for ever, on a decoding thread that the
// process then waits for at exit; a link may lead anywhere. Each is no thumbnail, at once, and the
// next thumbnail written replaces it.
TEST_F(SharedThumbnailsTest, APlantedFifoOrLinkIsNoThumbnailAndIsWrittenOver)
{
    for (const test::Planting& planting : test::plantings()) {
        SCOPED_TRACE(planting.what);
        const std::string thumbnail = cache.thumbnailPath(photo, 512);
        const std::string failure = cache.failurePath(photo);
        QDir().mkpath(QString::fromStdString(cache.folder() + "/x-large"));
        QDir().mkpath(QString::fromStdString(cache.folder() + "/" + SharedThumbnails::failureFolder()));
        for (const std::string& path : { thumbnail, failure }) {
            ::unlink(path.c_str());
            ASSERT_TRUE(planting.make(path, 64u << 20));
        }
        // The time limit turns a blocked open into a failed assertion, where the test run would
        // otherwise hang.
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [&] {
            EXPECT_TRUE(cache.find(photo, stamp, 512, { 400, 300 }, { 4000, 3000 }).isNull());
            EXPECT_FALSE(cache.failure(photo, stamp));
        })) << "a read of the cache hangs";

        ASSERT_TRUE(cache.store(photo, stamp, picture({ 1000, 750 }), { 4000, 3000 }, 512));
        ASSERT_TRUE(cache.storeFailure(photo, stamp, "Wrong image format"));
        // Reading back proves that a regular file has taken the planted one's place: 1000 x 750
        // reduced to size 512 gives 512 x 384.
        EXPECT_EQ(cache.find(photo, stamp, 512, { 400, 300 }, { 4000, 3000 }).size(), QSize(512, 384));
        EXPECT_EQ(cache.failure(photo, stamp), std::optional<std::string>("Wrong image format"));
    }
}

// What a write that a kill cut short left beside its thumbnail goes once it is a minute old; the
// thumbnails themselves and other programs' files stay.
TEST_F(SharedThumbnailsTest, TemporaryFilesThatAKillLeftGoOnceOld)
{
    ASSERT_TRUE(cache.store(photo, stamp, picture({ 1000, 750 }), { 4000, 3000 }, 256));
    const std::string thumbnail = cache.thumbnailPath(photo, 256);
    // Both leftovers have the thumbnail's full name followed by a dot and six letters or digits,
    // and differ only in age. The third file has no such name and is made just as old, to show
    // that age alone is no reason for removal.
    const std::string old = thumbnail + ".aB3dE5";
    const std::string fresh = thumbnail + ".Zz9Yy8";
    const std::string others = cache.folder() + "/large/thumbnail-of-another-program.tmp";
    for (const std::string& path : { old, fresh, others })
        test::writeBytes(path, "half a png");
    const auto now = static_cast<std::int64_t>(::time(nullptr));
    // The two entries are the access and the modification time, both set two minutes back and so
    // past the one-minute limit. The fresh file keeps the time of its writing.
    const timespec then[2] = { { now - 120, 0 }, { now - 120, 0 } };
    for (const std::string& path : { old, others })
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), then, 0), 0);
    // The current time is passed in, so the ages are measured from the same moment as the times
    // set above.
    cache.removeLeftTemporaries(now);
    EXPECT_FALSE(pathExists(old));
    EXPECT_TRUE(pathExists(fresh));
    EXPECT_TRUE(pathExists(others));
    EXPECT_TRUE(pathExists(thumbnail));
}

} // namespace
} // namespace pelamira
