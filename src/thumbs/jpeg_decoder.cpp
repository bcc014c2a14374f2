#include "thumbs/jpeg_decoder.h"

#include "bursts/sharpness_tiles.h"
#include "thumbs/picture_memory.h"

#include "formats/exif_header.h"
#include "formats/jpeg_source.h"
#include "formats/photo_file.h"
#include "formats/raw_names.h"
#include "formats/raw_preview.h"
#include "platform/app_error.h"
#include "thumbs/preview_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <new>
#include <optional>

// The inverse DCT's method table (struct jpeg_inverse_dct) is where the luma's blocks can be
// looked at on their way; libjpeg declares it with its internals.
#define JPEG_INTERNALS
#include <jpeglib.h>
#include <jerror.h>

#include "thumbs/rgb32_jpeg_space.h"

namespace pelamira {

namespace {

inline std::uint8_t mul255(unsigned a, unsigned b)
{
    const unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// libjpeg hands CMYK (YCCK files already turned into CMYK) in the scanline's four bytes per
// pixel; they become RGB32 in place. Files with an Adobe marker store inverted ink values,
// which is how Photoshop writes them and how other readers take them.
void cmykToRgb32(uchar* row, int width, bool inverted)
{
    auto* out = reinterpret_cast<QRgb*>(row);
    for (int x = 0; x < width; ++x) {
        unsigned c = row[4 * x];
        unsigned m = row[4 * x + 1];
        unsigned y = row[4 * x + 2];
        unsigned k = row[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(mul255(c, k), mul255(m, k), mul255(y, k));
    }
}

// Rows are asked of libjpeg in batches of this many.
constexpr int kRowsPerBatch = 16;

// Rows `first` to `first + count - 1` of a stored picture of width x height become columns of the
// upright one (height x width), by the orientation tag: 5 mirrors it along the diagonal, 6 turns
// it a quarter clockwise, 7 mirrors it along the other diagonal, 8 turns it a quarter
// anticlockwise. Column by column, each upright row takes a run of `count` neighbouring pixels.
void placeAsColumns(const JSAMPROW* rows, int count, int first, int width, int height, int orientation,
    uchar* bits, qsizetype stride)
{
    const bool columnsBackwards = orientation == 6 || orientation == 7; // stored row y: column height-1-y
    const bool rowsBackwards = orientation == 7 || orientation == 8; // stored column x: row width-1-x
    const QRgb* in[kRowsPerBatch];
    for (int i = 0; i < count; ++i)
        in[i] = reinterpret_cast<const QRgb*>(rows[i]);
    for (int x = 0; x < width; ++x) {
        auto* out = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(rowsBackwards ? width - 1 - x : x) * stride);
        if (columnsBackwards) {
            QRgb* at = out + (height - 1 - first);
            for (int i = 0; i < count; ++i)
                at[-i] = in[i][x];
        } else {
            QRgb* at = out + first;
            for (int i = 0; i < count; ++i)
                at[i] = in[i][x];
        }
    }
}

// What a decode keeps from file to file, and what it knows while it runs.
struct DecodeState : JpegSource::Pass {
    JpegSource source;
    // Decoded rows of a picture written upright on its side wait here to become its columns.
    std::unique_ptr<JSAMPLE[]> rowBatch;
    std::size_t rowBatchCapacity = 0;

    const JpegDecodeSettings* settings = nullptr;
    JpegHeader header;

    // Decoded into here and handed to the caller only on success, so a failed or cancelled
    // decode leaves the caller's image as it was.
    QImage pending;

    // Camera raw files: their previews are decoded here as JPEGs, turned by the raw file's own
    // orientation and dated by its own capture time, which stand in for the preview's Exif.
    RawReader raws;
    std::optional<RawFacts> rawFacts;
    ShootingData rawShooting;

    // The luma's blocks scored on their way to libjpeg's own inverse DCT, when asked for.
    SharpnessTiles tiles;
    inverse_DCT_method_ptr lumaIdct = nullptr;
    bool measure = false;
    std::optional<double> sharpness;

    JpegSource::Outcome run(jpeg_decompress_struct& cinfo, JpegSource& source) override;
};

using Decoder = DecodeState;

Decoder& decoderOf(j_decompress_ptr cinfo)
{
    return static_cast<Decoder&>(JpegSource::passOf(cinfo));
}

long long outputPixels(const jpeg_decompress_struct& cinfo)
{
    return static_cast<long long>(cinfo.output_width) * static_cast<long long>(cinfo.output_height);
}

// The orientation tag of the first Exif segment that carries one, and the capture time (and, asked
// for, the shooting data) of the first Exif segment.
void readExif(const jpeg_decompress_struct& cinfo, JpegHeader& header, bool shooting)
{
    const auto fields = shooting ? ExifHeader::Fields::WithShooting : ExifHeader::Fields::Basic;
    bool orientationFound = false;
    bool exifSeen = false;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1)
            continue;
        const ExifHeader exif = ExifHeader::parse(marker->data, marker->data_length, fields);
        if (!orientationFound && exif.orientation() != 0) {
            header.orientation = exif.orientation();
            orientationFound = true;
        }
        if (!exifSeen && ExifHeader::isExif(marker->data, marker->data_length)) {
            header.captureTime = exif.captureTime();
            header.shooting = exif.shooting();
            exifSeen = true;
        }
    }
}

// Asked before the decode starts: the question may read other files. Nothing may be thrown through
// libjpeg's frames, so a question that fails is taken as a yes.
bool wantsSharpness(const JpegDecodeSettings& settings, const JpegHeader& header) noexcept
{
    if (!settings.measureSharpness || !settings.measureSharpnessIf)
        return settings.measureSharpness;
    try {
        return settings.measureSharpnessIf(header);
    } catch (...) {
        return true;
    }
}

// Stands before the luma's inverse DCT: each block is scored, then transformed as libjpeg would.
// A tile is a whole number of the iMCU row's block rows (1, 2 or 4), so the block's row within
// the iMCU row does not change its tile.
void scoreAndTransform(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR coef,
    JSAMPARRAY output, JDIMENSION column)
{
    Decoder& d = decoderOf(cinfo);
    d.tiles.add(coef, static_cast<int>(cinfo->output_iMCU_row) * component->v_samp_factor,
        static_cast<int>(column) / component->DCT_scaled_size);
    d.lumaIdct(cinfo, component, coef, output, column);
}

// Scores the luma's blocks as the decode goes, when the scale keeps every coefficient (at an
// eighth libjpeg drops all but the first of each block).
void scoreOnTheWay(Decoder& d, jpeg_decompress_struct& cinfo)
{
    if (cinfo.num_components < 1 || cinfo.idct == nullptr)
        return;
    jpeg_component_info& luma = cinfo.comp_info[0];
    if (luma.quant_table == nullptr || luma.DCT_scaled_size < 2 || cinfo.idct->inverse_DCT[0] == nullptr)
        return;
    d.tiles.start(static_cast<int>(luma.width_in_blocks), static_cast<int>(luma.height_in_blocks),
        luma.quant_table->quantval);
    d.lumaIdct = cinfo.idct->inverse_DCT[0];
    cinfo.idct->inverse_DCT[0] = scoreAndTransform;
}

// No object with a destructor lives in this frame: libjpeg may leave it by a jump. Everything
// that needs cleaning belongs to the decoder, and read() cleans it on every path.
JpegSource::Outcome DecodeState::run(jpeg_decompress_struct& cinfo, JpegSource& source)
{
    using Outcome = JpegSource::Outcome;
    Decoder& d = *this;
    const JpegDecodeSettings& settings = *d.settings;
    if (settings.readExif) {
        // An APP1 segment is at most 64 KiB, and libjpeg keeps it in its own pool.
        jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    }
    jpeg_read_header(&cinfo, TRUE);
    d.header.width = static_cast<int>(cinfo.image_width);
    d.header.height = static_cast<int>(cinfo.image_height);
    if (settings.readExif)
        readExif(cinfo, d.header, settings.readShooting);
    if (settings.readExif && d.rawFacts) {
        d.header.orientation = d.rawFacts->orientation;
        d.header.captureTime = d.rawFacts->captureTime;
        if (settings.readShooting)
            d.header.shooting = d.rawShooting;
    }
    d.measure = wantsSharpness(settings, d.header);

    const int eighths = settings.eighths ? settings.eighths(d.header) : 0;
    if (eighths < 1 || eighths > 8)
        return Outcome::Failed;
    cinfo.scale_num = static_cast<unsigned>(eighths);
    cinfo.scale_denom = 8;
    cinfo.dct_method = settings.fastDct ? JDCT_IFAST : JDCT_ISLOW;
    cinfo.dither_mode = JDITHER_ORDERED;
    cinfo.do_block_smoothing = FALSE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : kRgb32Space;

    // The costs are weighed on the header alone, before any pixel or coefficient exists.
    jpeg_calc_output_dimensions(&cinfo);
    if (outputPixels(cinfo) > settings.maxPixels)
        return Outcome::Failed;
    if (jpeg_has_multiple_scans(&cinfo)) {
        if (jpegCoefficientBytes(cinfo) > JpegDecoder::kMaxCoefficientBytes)
            return Outcome::Failed;
        if (!source.holdDecodeMemory(jpegCoefficientBytes(cinfo) + outputPixels(cinfo) * 4))
            return Outcome::Cancelled;
    }

    jpeg_start_decompress(&cinfo);
    if (outputPixels(cinfo) > settings.maxPixels)
        return Outcome::Failed;
    // Set for the output pass that jpeg_start_decompress began, after libjpeg chose its own.
    if (d.measure)
        scoreOnTheWay(d, cinfo);
    // The stored picture's size; the picture written is turned by the orientation asked for.
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const int orientation = settings.upright ? d.header.orientation : 1;
    const bool sideways = orientation >= 5 && orientation <= 8;
    const bool rowsUpsideDown = orientation == 3 || orientation == 4; // stored row y: row height-1-y
    const bool rowsMirrored = orientation == 2 || orientation == 3;
    d.pending = sideways ? newPicture(height, width) : newPicture(width, height);
    if (d.pending.isNull())
        return Outcome::Failed;

    uchar* bits = d.pending.bits();
    const qsizetype stride = d.pending.bytesPerLine();
    const std::size_t storedRowBytes = static_cast<std::size_t>(width) * 4;
    if (sideways && d.rowBatchCapacity < storedRowBytes * kRowsPerBatch) {
        d.rowBatch.reset();
        d.rowBatchCapacity = 0;
        // No exception may leave this frame (libjpeg's state would be left behind): no memory, no picture.
        d.rowBatch.reset(new (std::nothrow) JSAMPLE[storedRowBytes * kRowsPerBatch]);
        if (!d.rowBatch)
            return Outcome::Failed;
        d.rowBatchCapacity = storedRowBytes * kRowsPerBatch;
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    JSAMPROW rows[kRowsPerBatch];
    while (cinfo.output_scanline < cinfo.output_height) {
        if (source.cancelRequested())
            return Outcome::Cancelled;
        const int first = static_cast<int>(cinfo.output_scanline);
        const int count = std::min(kRowsPerBatch, height - first);
        for (int i = 0; i < count; ++i) {
            const int y = first + i;
            rows[i] = sideways ? d.rowBatch.get() + static_cast<std::size_t>(i) * storedRowBytes
                               : bits + (rowsUpsideDown ? height - 1 - y : y) * stride;
        }
        // Only a suspending source returns no rows; ours never does, but never spin.
        const int got = static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)));
        if (got == 0)
            return Outcome::Failed;
        for (int i = 0; i < got; ++i) {
            if (cmyk)
                cmykToRgb32(rows[i], width, inverted);
            if (rowsMirrored) {
                auto* row = reinterpret_cast<QRgb*>(rows[i]);
                std::reverse(row, row + width);
            }
        }
        if (sideways)
            placeAsColumns(rows, got, first, width, height, orientation, bits, stride);
    }
    if (d.tiles.started())
        d.sharpness = d.tiles.score();
    // Not jpeg_finish_decompress: the pixels are complete, and whatever follows the last scan
    // need not be parsed.
    return Outcome::Done;
}

} // namespace

struct JpegDecoder::State : DecodeState { };

bool JpegDecoder::readRawPixels(
    const RawPicture& raw, const JpegDecodeSettings& settings, QImage& image, JpegHeader& header)
{
    JpegHeader read;
    read.width = raw.width;
    read.height = raw.height;
    if (settings.readExif) {
        read.orientation = raw.orientation;
        read.captureTime = raw.captureTime;
        if (settings.readShooting)
            read.shooting = raw.shooting;
    }
    const int eighths = settings.eighths ? settings.eighths(read) : 0;
    const auto side = [eighths](int stored) { return static_cast<int>(scaledSide(stored, eighths)); };
    if (eighths < 1 || eighths > 8 || raw.width <= 0 || raw.height <= 0
        || raw.bytes.size() < static_cast<std::size_t>(raw.width) * static_cast<std::size_t>(raw.height) * 3
        || static_cast<long long>(side(raw.width)) * side(raw.height) > settings.maxPixels)
        throw AppError(kPhotoBroken);
    const QImage stored(raw.bytes.data(), raw.width, raw.height, static_cast<qsizetype>(raw.width) * 3,
        QImage::Format_RGB888);
    QImage picture = eighths == 8
        ? stored.convertToFormat(QImage::Format_RGB32)
        : stored.scaled(side(raw.width), side(raw.height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        throw AppError(kPhotoBroken);
    if (settings.upright)
        picture = upright(std::move(picture), read.orientation);
    image = std::move(picture);
    header = read;
    lastSharpness_.reset();
    return true;
}

JpegDecoder::JpegDecoder()
    : state_(std::make_unique<State>())
{
}

JpegDecoder::~JpegDecoder() = default;

void JpegDecoder::setCancelCheckHook(std::function<void()> hook)
{
    state_->source.setCancelCheckHook(std::move(hook));
}

bool JpegDecoder::read(const std::string& path, const JpegDecodeSettings& settings, QImage& image,
    JpegHeader& header, const std::atomic<bool>* cancelled)
{
    Decoder& d = *state_;
    d.settings = &settings;
    d.header = JpegHeader {};
    d.sharpness.reset();
    d.lumaIdct = nullptr;
    // Whatever way the read ends, nothing of this file stays for the next one.
    struct Clean {
        Decoder& d;
        ~Clean()
        {
            d.settings = nullptr;
            d.tiles.clear();
            d.lumaIdct = nullptr;
            d.pending = QImage();
            d.rawFacts.reset();
            d.rawShooting = {};
        }
    } clean { d };
    if (isRawFileName(path)) {
        RawPicture raw;
        if (!d.raws.read(path, raw, cancelled))
            return false;
        if (raw.kind == RawPicture::Kind::Rgb)
            return readRawPixels(raw, settings, image, header);
        d.rawFacts = RawFacts { raw.orientation, raw.captureTime };
        d.rawShooting = std::move(raw.shooting);
        if (!d.source.readBytes(raw.bytes.data(), raw.bytes.size(), d, cancelled))
            return false;
    } else if (!d.source.readFile(path, d, cancelled)) {
        return false;
    }
    image = std::move(d.pending);
    header = d.header;
    lastSharpness_ = d.sharpness;
    return true;
}

} // namespace pelamira
