/*
 * Checks how Exif fields become the text shown for a photo. lineOf carries a case the whole way:
 * the field lists are written as a segment, parsed into an ExifHeader and joined into one line,
 * where missing values leave no gap. The other tests call the formatting functions and cleanField
 * directly, with values that need no Exif structure around them.
 */
#include "formats/exif_header.h"
#include "formats/shooting_data.h"

#include "support/exif_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelamira {
namespace {

using test::ExifField;

// Tags of the first directory and of the Exif directory.
constexpr unsigned kMake = 0x010F, kModel = 0x0110, kExposureTime = 0x829A, kFNumber = 0x829D, kIso = 0x8827,
                   kIsoSpeed = 0x8833, kDateTime = 0x9003, kShutterSpeed = 0x9201, kAperture = 0x9202,
                   kBias = 0x9204, kFlash = 0x9209, kFocal = 0x920A, kFocal35 = 0xA405, kLens = 0xA434;

// Goes through writer, parser and formatter, so a wrong line can come from any of the three. The
// cases put maker and model in the first directory and the rest in the Exif directory.
std::string lineOf(const std::vector<ExifField>& first, const std::vector<ExifField>& exif, bool bigEndian)
{
    // The content as libjpeg hands it over: after the marker and the length.
    const std::string content = test::exifFieldsSegment(first, exif, bigEndian).substr(4);
    const ExifHeader header = ExifHeader::parse(reinterpret_cast<const unsigned char*>(content.data()),
        content.size(), ExifHeader::Fields::WithShooting);
    return shootingLine(header.shooting());
}

TEST(ShootingDataTest, TheLineShowsWhatTheExifHolds)
{
    const std::vector<ExifField> canon = { ExifField::text(kMake, "Canon"), ExifField::text(kModel, "Canon EOS R5") };
    struct Case {
        const char* what;
        std::vector<ExifField> first;
        std::vector<ExifField> exif;
        std::string line;
    };
    // A time of 1/4 s stays a fraction, while 1/3 s becomes 0.3 s. APEX values are powers of two:
    // a shutter value of 8 is 2^-8, or 1/256 s, and an aperture value of 3 is 2^(3/2), about 2.83,
    // or f/2.8. Bit 0 of the flash value tells whether it fired: 0x19 has it, 0x10 does not and
    // adds nothing. An ISO of 65535 is the most a SHORT can hold, so the larger field is taken
    // instead. An equivalent focal length equal to the real one, as with 50 and 50, is left out.
    const std::vector<Case> cases = {
        { "everything", canon,
            { ExifField::text(kDateTime, "2024:05:01 14:22:10"), ExifField::text(kLens, "RF24-70mm F2.8 L IS USM"),
                ExifField::rational(kFocal, 50, 1), ExifField::shorts(kFocal35, { 50 }),
                ExifField::rational(kFNumber, 28, 10), ExifField::rational(kExposureTime, 1, 250),
                ExifField::shorts(kIso, { 400 }), ExifField::signedRational(kBias, 2, 3),
                ExifField::shorts(kFlash, { 0x19 }) },
            "2024-05-01 14:22:10 · Canon EOS R5 · RF24-70mm F2.8 L IS USM · 50 mm · f/2.8 · 1/250 s · ISO 400 · "
            "+0.7 EV · 閃光燈閃光" },
        { "odd rationals, a small sensor's focal length and its equivalent", canon,
            { ExifField::rational(kExposureTime, 10, 2500), ExifField::rational(kFNumber, 280, 100),
                ExifField::rational(kFocal, 43, 10), ExifField::shorts(kFocal35, { 24 }),
                ExifField::signedRational(kBias, -4, 3) },
            "Canon EOS R5 · 4.3 mm (等效 24 mm) · f/2.8 · 1/250 s · -1.3 EV" },
        { "a third of a second, and a flash that did not fire", {},
            { ExifField::rational(kExposureTime, 1, 3), ExifField::shorts(kFlash, { 0x10 }),
                ExifField::rational(kFNumber, 11, 1) },
            "f/11 · 0.3 s" },
        { "a quarter of a second", {}, { ExifField::rational(kExposureTime, 1, 4) }, "1/4 s" },
        { "seconds", {}, { ExifField::rational(kExposureTime, 13, 10) }, "1.3 s" },
        { "whole seconds", {}, { ExifField::rational(kExposureTime, 30, 1) }, "30 s" },
        { "the maker's first word before a model without it",
            { ExifField::text(kMake, "SONY"), ExifField::text(kModel, "ILCE-7M3") }, {}, "SONY ILCE-7M3" },
        { "a model that names its maker",
            { ExifField::text(kMake, "NIKON CORPORATION"), ExifField::text(kModel, "NIKON D850 ") }, {},
            "NIKON D850" },
        { "zeros and zero denominators are missing values", canon,
            { ExifField::rational(kExposureTime, 0, 1), ExifField::rational(kFNumber, 0, 0),
                ExifField::rational(kFocal, 5, 0), ExifField::shorts(kIso, { 0 }),
                ExifField::signedRational(kBias, 0, 3), ExifField::text(kDateTime, "0000:00:00 00:00:00") },
            "Canon EOS R5" },
        { "the APEX values stand in for time and aperture", {},
            { ExifField::signedRational(kShutterSpeed, 8, 1), ExifField::rational(kAperture, 3, 1) },
            "f/2.8 · 1/256 s" },
        { "the APEX values give way to the plain ones", {},
            { ExifField::rational(kExposureTime, 1, 60), ExifField::signedRational(kShutterSpeed, 8, 1),
                ExifField::rational(kFNumber, 4, 1), ExifField::rational(kAperture, 3, 1) },
            "f/4 · 1/60 s" },
        { "an ISO beyond what the first tag holds", {},
            { ExifField::shorts(kIso, { 65535 }), ExifField::longs(kIsoSpeed, { 102400 }) }, "ISO 102400" },
        { "a lens named in Chinese", {}, { ExifField::text(kLens, "七工匠 35mm F1.2") }, "七工匠 35mm F1.2" },
        { "a lens named in UTF-8 as Exif 3.0 writes it", {},
            { ExifField::text(kLens, "中一光學 50mm F0.95", 129) }, "中一光學 50mm F0.95" },
        { "bytes that are no UTF-8", {}, { ExifField::text(kLens, "Objectif 18\x96" "55") },
            "Objectif 18\xEF\xBF\xBD" "55" },
        { "a placeholder for a lens the camera does not know", {}, { ExifField::text(kLens, "----") }, "" },
        { "values of the wrong type", {},
            { ExifField::shorts(kFNumber, { 4 }), ExifField::text(kExposureTime, "1/250"),
                ExifField::rational(kFlash, 1, 1) },
            "" },
        { "the first of a tag counts", {},
            { ExifField::rational(kFNumber, 56, 10), ExifField::rational(kFNumber, 8, 1) }, "f/5.6" },
        { "nothing at all", {}, {}, "" },
    };
    // Both byte orders must give the same line. A SHORT of 400 is 0x0190; read the wrong way round
    // it would be 0x9001, or ISO 36865.
    for (const Case& c : cases)
        for (const bool bigEndian : { false, true })
            EXPECT_EQ(lineOf(c.first, c.exif, bigEndian), c.line) << c.what << (bigEndian ? " (MM)" : " (II)");
}

TEST(ShootingDataTest, TheNumbersAreWrittenAsPhotographersReadThem)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Zero means missing for an aperture but is a real moment for takenText. A bias of 0.04 rounds
    // to 0.0 and is dropped. The leap day's last millisecond must still show second 59, so the
    // time is cut, not rounded. Of a long maker's name, just the first word goes before the model.
    const Case cases[] = {
        { apertureText(1.4), "f/1.4" },
        { apertureText(8.0), "f/8" },
        { apertureText(0.0), "" },
        { apertureText(std::nullopt), "" },
        { shutterText(1.0 / 8000), "1/8000 s" },
        { shutterText(0.5), "0.5 s" },
        { shutterText(-1), "" },
        { isoText(100), "ISO 100" },
        { biasText(0.04), "" },
        { biasText(-0.3333), "-0.3 EV" },
        { biasText(1.0), "+1 EV" },
        { focalText(std::nullopt, 28), "等效 28 mm" },
        { focalText(200.0, 300), "200 mm (等效 300 mm)" },
        { takenText(0), "1970-01-01 00:00:00" },
        { takenText(951782400000 + 86399999), "2000-02-29 23:59:59" },
        { cameraText("", "X100V"), "X100V" },
        { cameraText("FUJIFILM", ""), "FUJIFILM" },
        { cameraText("RICOH IMAGING COMPANY, LTD.", "PENTAX K-3 Mark III"), "RICOH PENTAX K-3 Mark III" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(ShootingDataTest, FieldsAreCleanedAndCutOnACharactersBoundary)
{
    EXPECT_EQ(cleanField("  EF 50mm\tf/1.8\n "), "EF 50mm f/1.8");
    // Each bad byte gets its own U+FFFD, which takes three bytes, so cleaning can lengthen a text:
    // two bytes become six here.
    EXPECT_EQ(cleanField("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD") << "an overlong slash";
    // The literal is split before the B because a hex escape takes in every hex digit that
    // follows, and B is one.
    EXPECT_EQ(cleanField("A\xED\xA0\x80" "B"), "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "B") << "a surrogate";
    const std::string cut = cleanField(std::string(200, 'x') + "鏡");
    // The input is 200 one-byte letters and a three-byte character. A cut among the letters can
    // fill the limit exactly; with a limit of 201 or 202 it would fall back to 200 and fail here.
    EXPECT_EQ(cut.size(), kMaxFieldBytes);
    std::string han;
    for (int i = 0; i < 60; ++i)
        han += "鏡"; // three bytes each
    const std::string cutHan = cleanField(han);
    // The 60 characters make 180 bytes. Stepping back to a whole character can leave up to two
    // bytes of the limit unused: a limit of 100 would give 99.
    EXPECT_LE(cutHan.size(), kMaxFieldBytes);
    EXPECT_EQ(cutHan.size() % 3, 0u) << "no character cut in half";
}

} // namespace
} // namespace pelamira
