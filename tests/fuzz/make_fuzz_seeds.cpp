// Writes a starting corpus for thumb_reader_fuzz into the given folder: pairs of small JPEGs of
// every kind the decoder meets (baseline, progressive, arithmetic coding, restart markers,
// greyscale, CMYK and YCCK, odd sizes and sampling), some without their quantization tables.
#include "formats/jpeg_segments.h"
#include "support/dng_writer.h"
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
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [RAW-FOLDER]\n", argv[0]);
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
    if (argc == 3) {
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
    }
    return 0;
}
