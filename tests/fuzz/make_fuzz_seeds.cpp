// Writes a starting corpus for thumb_reader_fuzz into the given folder: pairs of small JPEGs of
// every kind the decoder meets (baseline, progressive, arithmetic coding, restart markers,
// greyscale, CMYK and YCCK, odd sizes and sampling), some without their quantization tables.
// A second folder gets small DNGs for raw_reader_fuzz, a third Exif segments' contents with
// shooting data for shooting_data_fuzz.
#include "formats/jpeg_segments.h"
#include "support/dng_writer.h"
#include "support/exif_writer.h"
#include "support/jpeg_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using pelamira::test::JpegStored;

struct Kind {
    const char* name;
    int width, height;
    int components; // 1, 3 or 4
    JpegStored stored; // the colour space written into the file
    bool progressive;
    bool arithmetic;
    int restartRows;
    int lumaH, lumaV; // sampling of the first component
};

std::string encode(const Kind& kind)
{
    pelamira::test::JpegWriting how;
    how.width = kind.width;
    how.height = kind.height;
    how.components = kind.components;
    how.quality = 75;
    how.stored = kind.stored;
    how.lumaH = kind.lumaH;
    how.lumaV = kind.lumaV;
    how.arithmetic = kind.arithmetic;
    how.restartRows = kind.restartRows;
    how.progressive = kind.progressive;
    return pelamira::test::writeJpeg(how, [&kind](int y, unsigned char* row) {
        for (int x = 0; x < kind.width; ++x)
            for (int c = 0; c < kind.components; ++c)
                row[x * kind.components + c] = static_cast<unsigned char>((x * 7 + y * 3 + c * 80) & 0xFF);
    });
}

// The same file with every DQT segment cut out.
std::string withoutQuantTables(const std::string& jpeg)
{
    std::string out = jpeg.substr(0, 2);
    pelamira::JpegSegmentWalk walk(1000);
    pelamira::JpegSegment segment;
    std::uint64_t from = 2;
    while (walk.next(reinterpret_cast<const unsigned char*>(jpeg.data()), 0, jpeg.size(), segment)
        == pelamira::JpegSegmentWalk::Step::Segment) {
        if (segment.marker != 0xDB)
            out += jpeg.substr(from, segment.end() - from);
        from = segment.end();
    }
    // From the first scan on, the rest is kept as it is.
    return out + jpeg.substr(std::min<std::uint64_t>(walk.position(), jpeg.size()));
}

void writePair(const std::string& folder, const std::string& name, const std::string& a, const std::string& b)
{
    std::string bytes;
    bytes += static_cast<char>(a.size() & 0xFF);
    bytes += static_cast<char>((a.size() >> 8) & 0xFF);
    bytes += '\0';
    bytes += a + b;
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s FOLDER [RAW-FOLDER [SHOOTING-FOLDER]]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const Kind kinds[] = {
        { "baseline", 48, 32, 3, JpegStored::YCbCr, false, false, 0, 2, 2 },
        { "progressive", 40, 24, 3, JpegStored::YCbCr, true, false, 0, 2, 2 },
        { "arithmetic", 33, 17, 3, JpegStored::YCbCr, false, true, 0, 2, 1 },
        { "arith-progressive", 20, 20, 3, JpegStored::YCbCr, true, true, 0, 1, 1 },
        { "restart", 64, 48, 3, JpegStored::YCbCr, false, false, 1, 2, 2 },
        { "grey", 17, 9, 1, JpegStored::Grey, false, false, 0, 1, 1 },
        { "grey-progressive", 16, 16, 1, JpegStored::Grey, true, false, 0, 1, 1 },
        { "rgb", 24, 8, 3, JpegStored::Rgb, false, false, 0, 1, 1 },
        { "cmyk", 16, 12, 4, JpegStored::Cmyk, false, false, 0, 1, 1 },
        { "ycck", 16, 12, 4, JpegStored::Ycck, true, false, 0, 2, 2 },
        { "one-pixel", 1, 1, 3, JpegStored::YCbCr, false, false, 0, 2, 2 },
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Kind& kind : kinds) {
        const std::string jpeg = encode(kind);
        files.emplace_back(kind.name, jpeg);
        files.emplace_back(std::string(kind.name) + "-no-dqt", withoutQuantTables(jpeg));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& b = files[i];
        const auto& a = files[(i + 3) % files.size()];
        writePair(folder, a.first + "+" + b.first, a.second, b.second);
        writePair(folder, "baseline+" + b.first, files[0].second, b.second);
    }
    using pelamira::test::ExifField;
    // How a camera describes a shot: in its first directory and its Exif directory.
    const std::vector<ExifField> camera = { ExifField::text(0x010F, "NIKON CORPORATION"),
        ExifField::text(0x0110, "NIKON Z 8"), ExifField::shorts(0x0112, { 1 }) };
    const std::vector<ExifField> shot = { ExifField::rational(0x829A, 10, 2500), ExifField::rational(0x829D, 28, 10),
        ExifField::shorts(0x8827, { 65535 }), ExifField::longs(0x8833, { 204800 }),
        ExifField::text(0x9003, "2026:05:01 10:00:07"), ExifField::text(0x9291, "25"),
        ExifField::signedRational(0x9201, 8, 1), ExifField::rational(0x9202, 3, 1),
        ExifField::signedRational(0x9204, -2, 3), ExifField::shorts(0x9209, { 0x19 }),
        ExifField::rational(0x920A, 43, 10), ExifField::shorts(0xA405, { 24 }),
        ExifField::text(0xA434, "七工匠 35mm F1.2", 129) };
    if (argc >= 3) {
        // Small DNGs for the raw reader: with a preview (turned, dated) and without one.
        const std::string raws = argv[2];
        pelamira::test::DngContent dng;
        dng.preview = files[0].second;
        dng.previewWidth = 48;
        dng.previewHeight = 32;
        dng.orientation = 6;
        dng.dateTimeOriginal = "2026:05:01 10:00:07";
        std::ofstream(raws + "/preview.dng", std::ios::binary) << pelamira::test::encodeDng(dng);
        dng.preview = files[2].second;
        dng.orientation = 1;
        std::ofstream(raws + "/progressive-preview.dng", std::ios::binary) << pelamira::test::encodeDng(dng);
        pelamira::test::DngContent bare;
        bare.rawWidth = 24;
        bare.rawHeight = 24;
        std::ofstream(raws + "/no-preview.dng", std::ios::binary) << pelamira::test::encodeDng(bare);
        // One that tells how it was taken.
        dng.exif = shot;
        std::ofstream(raws + "/shooting.dng", std::ios::binary) << pelamira::test::encodeDng(dng);
    }
    if (argc == 4) {
        // The contents of Exif segments (after the marker and the length) as the reader is handed
        // them: the whole of a camera's shooting data in each byte order, and parts of it.
        const std::string shooting = argv[3];
        const auto write = [&](const std::string& name, const std::vector<ExifField>& first,
                               const std::vector<ExifField>& exif, bool bigEndian) {
            std::ofstream(shooting + "/" + name, std::ios::binary)
                << pelamira::test::exifFieldsSegment(first, exif, bigEndian).substr(4);
        };
        write("camera-ii", camera, shot, false);
        write("camera-mm", camera, shot, true);
        write("lens-only", {}, { shot.back() }, false);
        write("apex-only", {}, { shot[6], shot[7] }, true);
    }
    return 0;
}
