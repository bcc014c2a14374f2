/*
 * Checks the walk over the segments that precede a JPEG's first scan. The walk is handed some
 * bytes with their place in the file and answers with a step: a segment, a need for more bytes,
 * the end of the header, or damage. Two helpers drive it, one with the whole file and one with
 * four bytes at a time, and both record a Walked, so that the results can be compared directly.
 * The second test checks where the walk stops on damaged or short input and what it gave before
 * that.
 */
#include "formats/jpeg_segments.h"

#include "support/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pelamira {
namespace {

// The length field counts its own two bytes but not the marker, and is stored high byte first: 300
// bytes of content give 302, written 01 2E. Content over 65533 bytes would not fit.
std::string segment(unsigned marker, const std::string& content)
{
    const std::size_t length = content.size() + 2;
    return std::string { '\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
        static_cast<char>(length & 0xFF) }
    + content;
}

// The defaulted comparison covers the markers, the content positions and the final step, so two
// ways of reading are equal only if they agree on all three.
struct Walked {
    std::vector<unsigned> markers;
    std::vector<std::uint64_t> contentAt;
    JpegSegmentWalk::Step last = JpegSegmentWalk::Step::Segment;
    bool operator==(const Walked&) const = default;
};

// The whole file at once.
Walked walkWhole(const std::string& bytes, int maxMarkers = 64)
{
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    JpegSegmentWalk walk(maxMarkers);
    Walked walked;
    JpegSegment s;
    // The assignment in the condition leaves the step that ended the loop in last.
    while ((walked.last = walk.next(exact.get(), 0, bytes.size(), s)) == JpegSegmentWalk::Step::Segment) {
        walked.markers.push_back(s.marker);
        walked.contentAt.push_back(s.contentAt);
    }
    return walked;
}

// As a reader that has only a few bytes at the walk's place each time it asks: every NeedMore
// is answered with the four bytes at position(), until the file ends.
Walked walkFourAtATime(const std::string& bytes, int maxMarkers = 64)
{
    JpegSegmentWalk walk(maxMarkers);
    Walked walked;
    JpegSegment s;
    // File position of the window's first byte. The walk needs it to relate the window to its own
    // position.
    std::uint64_t at = 0;
    std::string window = bytes.substr(0, 4);
    for (;;) {
        walked.last = walk.next(reinterpret_cast<const unsigned char*>(window.data()), at, window.size(), s);
        if (walked.last == JpegSegmentWalk::Step::Segment) {
            walked.markers.push_back(s.marker);
            walked.contentAt.push_back(s.contentAt);
            // The window stays as it is after a segment; the walk asks for more once its next
            // place is not covered.
            continue;
        }
        // Besides a final step, two things end the reading: a position at or past the end of the
        // file, and a window that already holds all there is at that position. With three bytes
        // left, min(4, 3) equals the window's size, and asking again would loop forever.
        if (walked.last != JpegSegmentWalk::Step::NeedMore || walk.position() >= bytes.size()
            || (walk.position() == at && window.size() == std::min<std::size_t>(4, bytes.size() - at)))
            return walked;
        // Jumping to the walk's position skips a segment's content without ever loading it.
        at = walk.position();
        window = bytes.substr(static_cast<std::size_t>(at), 4);
    }
}

TEST(JpegSegmentWalkTest, GivesTheHeaderSegmentsHoweverTheBytesAreHandedIn)
{
    const std::string photo = test::encodeSolidJpeg(16, 8, { 9, 9, 9 });
    const std::string app0 = segment(0xE0, "JFIF");
    const std::string app1 = segment(0xE1, std::string(300, 'x'));
    // Fill bytes and markers without a length may stand between segments.
    const std::string head = photo.substr(0, 2) + app0 + "\xFF\xFF\xFF" + app1.substr(1) + "\xFF\xD3\xFF\x01" + photo.substr(2);
    // Dropping app1's own FF leaves three of them: two fill bytes and the one that belongs to the
    // marker. That is the + 2 in the expected position below: 2 + 8 + 2 + 4 = 16.
    const Walked whole = walkWhole(head);
    ASSERT_EQ(whole.last, JpegSegmentWalk::Step::End) << "the first scan ends the header";
    ASSERT_GE(whole.markers.size(), 5u);
    EXPECT_EQ(whole.markers[0], 0xE0u);
    EXPECT_EQ(whole.contentAt[0], 6u);
    EXPECT_EQ(whole.markers[1], 0xE1u);
    EXPECT_EQ(whole.contentAt[1], 2 + app0.size() + 2 + 4);
    EXPECT_TRUE(std::any_of(whole.markers.begin(), whole.markers.end(), isJpegFrameHeader));
    EXPECT_EQ(walkFourAtATime(head), whole);

    // A reader that grows its buffer as the walk asks: each step needs no more than asked for.
    std::size_t have = 0;
    // Each round starts a new walk from byte 0 with the bytes had so far, beginning with none.
    for (int round = 0; round < 100; ++round) {
        JpegSegmentWalk walk(64);
        JpegSegment s;
        JpegSegmentWalk::Step step;
        Walked walked;
        while ((step = walk.next(reinterpret_cast<const unsigned char*>(head.data()), 0, have, s))
            == JpegSegmentWalk::Step::Segment)
            walked.markers.push_back(s.marker);
        if (step != JpegSegmentWalk::Step::NeedMore) {
            EXPECT_EQ(walked.markers, whole.markers);
            break;
        }
        // A walk that asked for no more than it has would repeat the same round without progress.
        ASSERT_GT(walk.needed(), have);
        have = static_cast<std::size_t>(std::min<std::uint64_t>(walk.needed(), head.size()));
    }
}

TEST(JpegSegmentWalkTest, StopsAtDamageAndAtTheEnd)
{
    using Step = JpegSegmentWalk::Step;
    const std::string soi = "\xFF\xD8";
    const std::string app = segment(0xE2, "abc");
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<unsigned> markers;
        Step last;
    };
    // Bytes that could still go on correctly give NeedMore, since the walk cannot tell a short
    // buffer from a short file; bytes that contradict the format give Damaged. Strings holding a
    // zero byte are given their length, because the literal would otherwise end there. In the last
    // case only 20 of 104 bytes are present, yet the segment is given, as its marker and length
    // are complete.
    const Case cases[] = {
        { "empty", "", {}, Step::NeedMore },
        { "no start of image", "GIF89a", {}, Step::Damaged },
        { "the start alone", soi, {}, Step::NeedMore },
        { "a segment cut inside its length", soi + app + "\xFF\xE1\x01", { 0xE2 }, Step::NeedMore },
        { "no marker where one must be", soi + app + "abcd", { 0xE2 }, Step::Damaged },
        { "a length below two", soi + std::string("\xFF\xE1\x00\x01xx", 6), {}, Step::Damaged },
        { "a second start of image", soi + app + std::string("\xFF\xD8\x00\x04", 4), { 0xE2 }, Step::Damaged },
        { "the end of the image", soi + app + std::string("\xFF\xD9\x00\x00", 4), { 0xE2 }, Step::End },
        { "a segment's content reaching past the bytes", soi + segment(0xE1, std::string(100, 'x')).substr(0, 20),
            { 0xE1 }, Step::NeedMore },
    };
    for (const Case& c : cases) {
        const Walked walked = walkWhole(c.bytes);
        EXPECT_EQ(walked.markers, c.markers) << c.what;
        EXPECT_EQ(walked.last, c.last) << c.what;
    }

    // Markers beyond the walk's allowance: what it passed is all it gives.
    std::string many = soi;
    // Ten segments and the start of scan make eleven markers, so an allowance of 10 runs out just
    // before the end and 11 is just enough.
    for (int i = 0; i < 10; ++i)
        many += app;
    EXPECT_EQ(walkWhole(many + std::string("\xFF\xDA\x00\x02", 4), 10).last, Step::Damaged);
    EXPECT_EQ(walkWhole(many + std::string("\xFF\xDA\x00\x02", 4), 11).last, Step::End);
    EXPECT_EQ(walkWhole(soi + std::string(40, '\xFF') + app.substr(1), 2).markers, std::vector<unsigned> { 0xE2 })
        << "a run of fill bytes is one step";
}

} // namespace
} // namespace pelamira
