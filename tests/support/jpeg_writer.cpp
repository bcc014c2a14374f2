/*
 * Drives libjpeg's compressor from a JpegWriting description and returns the file as a string. The
 * settings build on one another, so their order matters: input format, defaults, stored colour
 * model, then the finer overrides. Rows are then pulled one at a time from the caller's function
 * into a single reused buffer.
 */
#include "support/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace pelamira::test {

namespace {

J_COLOR_SPACE inputSpace(int components)
{
    return components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
}

J_COLOR_SPACE storedSpace(JpegStored stored)
{
    switch (stored) {
    case JpegStored::YCbCr:
        return JCS_YCbCr;
    case JpegStored::Grey:
        return JCS_GRAYSCALE;
    case JpegStored::Rgb:
        return JCS_RGB;
    case JpegStored::Cmyk:
        return JCS_CMYK;
    case JpegStored::Ycck:
        return JCS_YCCK;
    case JpegStored::Default:
        break;
    }
    return JCS_UNKNOWN;
}

} // namespace

std::string writeJpeg(const JpegWriting& how, const JpegRows& rows)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    // The standard handler ends the process on a fatal libjpeg error, so no call below returns a
    // failure to check.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(how.width);
    cinfo.image_height = static_cast<JDIMENSION>(how.height);
    cinfo.input_components = how.components;
    cinfo.in_color_space = inputSpace(how.components);
    // Reads in_color_space, so that must be set before; it also resets quality and the other
    // parameters, so every choice of the caller comes after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, how.quality, TRUE);
    // Resets the sampling factors and the Adobe marker flag, which is why both are overridden only
    // afterwards.
    if (how.stored != JpegStored::Default)
        jpeg_set_colorspace(&cinfo, storedSpace(how.stored));
    // lumaV counts only when lumaH is set. With YCbCr, 2 and 2 halve the colour planes both ways,
    // while 1 and 1 keep them at full size.
    if (how.lumaH > 0) {
        cinfo.comp_info[0].h_samp_factor = how.lumaH;
        cinfo.comp_info[0].v_samp_factor = how.lumaV;
    }
    cinfo.arith_code = how.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = how.restartRows;
    if (how.adobeMarker >= 0)
        cinfo.write_Adobe_marker = how.adobeMarker ? TRUE : FALSE;
    // The scan script depends on the component count and stored colour model, so both must be
    // final by now.
    if (how.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between the start of compression and the first scanline.
    for (const auto& [marker, content] : how.segments)
        jpeg_write_marker(&cinfo, marker, reinterpret_cast<const JOCTET*>(content.data()),
            static_cast<unsigned>(content.size()));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(how.width) * static_cast<std::size_t>(how.components));
    for (int y = 0; y < how.height; ++y) {
        rows(y, row.data());
        JSAMPROW pointers[1] = { row.data() };
        jpeg_write_scanlines(&cinfo, pointers, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer's address and size are final only once compression has finished. libjpeg
    // allocated it with malloc and leaves it to the caller, hence the copy and the free().
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

} // namespace pelamira::test
