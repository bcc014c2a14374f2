// Writes a starting corpus for thumb_reader_fuzz into the given folder: pairs of small JPEGs of
// every kind the decoder meets (baseline, progressive, arithmetic coding, restart markers,
// greyscale, CMYK and YCCK, odd sizes and sampling), some without their quantization tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct Kind {
    const char* name;
    int width, height;
    int components; // 1, 3 or 4
    J_COLOR_SPACE stored; // the colour space written into the file
    bool progressive;
    bool arithmetic;
    int restartRows;
    int lumaH, lumaV; // sampling of the first component
};

std::string encode(const Kind& kind)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(kind.width);
    cinfo.image_height = static_cast<JDIMENSION>(kind.height);
    cinfo.input_components = kind.components;
    cinfo.in_color_space = kind.components == 1 ? JCS_GRAYSCALE : kind.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_set_colorspace(&cinfo, kind.stored);
    cinfo.comp_info[0].h_samp_factor = kind.lumaH;
    cinfo.comp_info[0].v_samp_factor = kind.lumaV;
    cinfo.arith_code = kind.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = kind.restartRows;
    if (kind.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(kind.width * kind.components));
    for (int y = 0; y < kind.height; ++y) {
        for (int x = 0; x < kind.width; ++x)
            for (int c = 0; c < kind.components; ++c)
                row[static_cast<std::size_t>(x * kind.components + c)]
                    = static_cast<JSAMPLE>((x * 7 + y * 3 + c * 80) & 0xFF);
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

// The same file with every DQT segment cut out.
std::string withoutQuantTables(const std::string& jpeg)
{
    std::string out = jpeg.substr(0, 2);
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[pos + 1]);
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[pos + 2])) << 8
            | static_cast<unsigned char>(jpeg[pos + 3]);
        if (marker == 0xDA) // start of scan: the rest is kept as it is
            break;
        if (marker != 0xDB)
            out += jpeg.substr(pos, 2 + length);
        pos += 2 + length;
    }
    return out + jpeg.substr(pos);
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const Kind kinds[] = {
        { "baseline", 48, 32, 3, JCS_YCbCr, false, false, 0, 2, 2 },
        { "progressive", 40, 24, 3, JCS_YCbCr, true, false, 0, 2, 2 },
        { "arithmetic", 33, 17, 3, JCS_YCbCr, false, true, 0, 2, 1 },
        { "arith-progressive", 20, 20, 3, JCS_YCbCr, true, true, 0, 1, 1 },
        { "restart", 64, 48, 3, JCS_YCbCr, false, false, 1, 2, 2 },
        { "grey", 17, 9, 1, JCS_GRAYSCALE, false, false, 0, 1, 1 },
        { "grey-progressive", 16, 16, 1, JCS_GRAYSCALE, true, false, 0, 1, 1 },
        { "rgb", 24, 8, 3, JCS_RGB, false, false, 0, 1, 1 },
        { "cmyk", 16, 12, 4, JCS_CMYK, false, false, 0, 1, 1 },
        { "ycck", 16, 12, 4, JCS_YCCK, true, false, 0, 2, 2 },
        { "one-pixel", 1, 1, 3, JCS_YCbCr, false, false, 0, 2, 2 },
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
    return 0;
}
