#include "thumbs/jpeg_decoder.h"

#include "bursts/sharpness_tiles.h"
#include "thumbs/picture_memory.h"

#include "photos/exif_header.h"

#include "platform/app_error.h"
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

// The inverse DCT's method table (struct jpeg_inverse_dct) is where the luma's blocks can be
// looked at on their way; libjpeg declares it with its internals.
#define JPEG_INTERNALS
#include <jpeglib.h>
#include <jerror.h>

namespace pelamira {

namespace {

const char kNotFound[] = "File \"%s\" does not exist";
const char kCannotOpen[] = "Unable to open file \"%s\"";
const char kWrongFormat[] = "Wrong image format";
const char kJpegError[] = "JPEG error";

// libjpeg writes these four bytes per pixel straight into a QImage::Format_RGB32 scanline
// (0xffRRGGBB in native byte order) and sets the padding byte to 0xff, so no conversion pass
// follows the decoder.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_XRGB;
#endif

// The coefficient bound is checked before libjpeg allocates anything large; libjpeg's own limit
// (which also counts its row buffers) stays a little above it as a second line.
constexpr long kLibjpegMemoryLimit = static_cast<long>(JpegDecoder::kMaxCoefficientBytes + (32LL << 20));

// setjmp's second return: 1 for a fatal decoder error, this for a cancel seen inside libjpeg.
constexpr int kCancelJump = 2;

enum class Outcome { Decoded, Failed, Cancelled };

// Reads up to size bytes at offset; fewer only at the end of the file. -1 on a read error.
long long readAt(int fd, unsigned char* buffer, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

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

// The read windows of every decoder, lent out for one file at a time: the program keeps as many
// as files were read at once, not one for each decoder that ever read a photo.
class WindowPool {
public:
    struct Window {
        std::unique_ptr<JOCTET[]> bytes;
        std::size_t capacity = 0;
    };

    // The smallest idle window that holds `wanted` bytes, else the largest (to be grown).
    Window take(std::size_t wanted)
    {
        std::lock_guard lock(mutex_);
        if (idle_.empty())
            return {};
        const auto better = [wanted](const Window& a, const Window& b) {
            const bool aFits = a.capacity >= wanted;
            const bool bFits = b.capacity >= wanted;
            if (aFits != bFits)
                return aFits;
            return aFits ? a.capacity < b.capacity : a.capacity > b.capacity;
        };
        const auto best = std::min_element(idle_.begin(), idle_.end(), better);
        Window window = std::move(*best);
        idle_.erase(best);
        return window;
    }

    void give(Window window)
    {
        if (!window.bytes)
            return;
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(window));
    }

private:
    std::mutex mutex_;
    std::vector<Window> idle_;
};

WindowPool& windowPool()
{
    static WindowPool pool;
    return pool;
}

struct DecodeState {
    // libjpeg's structures are made afresh for every file (create, decode, destroy): tables,
    // markers and settings of one file can then never fill a gap in the next.
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr errorManager {};
    jpeg_source_mgr source {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump {};

    // The file is fed to libjpeg through this window: a photo fits whole and is read with one
    // call; a larger file is read piece by piece, so its size never becomes memory.
    std::unique_ptr<JOCTET[]> window; // lent by the pool while a file is read
    std::size_t windowCapacity = 0;
    // Decoded rows of a picture written upright on its side wait here to become its columns.
    std::unique_ptr<JSAMPLE[]> rowBatch;
    std::size_t rowBatchCapacity = 0;
    int fd = -1;
    off_t fileSize = 0;
    off_t offset = 0;
    bool readFailed = false;

    const std::atomic<bool>* cancelled = nullptr;
    std::function<void()> cancelCheckHook;
    const JpegDecodeSettings* settings = nullptr;
    JpegHeader header;

    // Decoded into here and handed to the caller only on success, so a failed or cancelled
    // decode leaves the caller's image as it was.
    QImage pending;

    // The luma's blocks scored on their way to libjpeg's own inverse DCT, when asked for.
    SharpnessTiles tiles;
    inverse_DCT_method_ptr lumaIdct = nullptr;
    std::optional<double> sharpness;

    bool cancelRequested()
    {
        if (cancelCheckHook)
            cancelCheckHook();
        return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
    }
};

using Decoder = DecodeState;

Decoder& decoderOf(j_common_ptr cinfo)
{
    return *static_cast<Decoder*>(cinfo->client_data);
}

// A fatal error must not unwind through libjpeg's C frames as a C++ exception, so it jumps back
// to the setjmp in decodeJpeg; the exception is thrown from read() on.
[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    std::longjmp(decoderOf(cinfo).jump, 1);
}

// Warnings (data cut short, damaged entropy data) are ignored: what could be decoded is shown.
void ignoreMessage(j_common_ptr, int)
{
}
void ignoreOutput(j_common_ptr)
{
}

// libjpeg calls this for every row of blocks it takes in while it gathers the scans of a
// progressive file, and for every batch of output rows: the points where a decode that is no
// longer wanted can stop. Leaving by longjmp is what an error does from the same places.
void progressMonitor(j_common_ptr cinfo)
{
    Decoder& d = decoderOf(cinfo);
    if (d.cancelRequested())
        std::longjmp(d.jump, kCancelJump);
}

void initSource(j_decompress_ptr)
{
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (d.offset > 0 && d.cancelRequested())
        std::longjmp(d.jump, kCancelJump);
    // The file is taken as long as it was measured: one that grows while it is read adds nothing.
    const std::size_t left = d.offset < d.fileSize ? static_cast<std::size_t>(d.fileSize - d.offset) : 0;
    const long long n = readAt(d.fd, d.window.get(), std::min(left, d.windowCapacity), d.offset);
    if (n < 0) {
        d.readFailed = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (n == 0) {
        // The data ends early: an end marker lets libjpeg finish with what it has.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        d.window[0] = 0xFF;
        d.window[1] = JPEG_EOI;
        d.source.next_input_byte = d.window.get();
        d.source.bytes_in_buffer = 2;
        return TRUE;
    }
    d.offset += static_cast<off_t>(n);
    d.source.next_input_byte = d.window.get();
    d.source.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

// Skipped data (a long Exif segment, say) is never read.
void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(cinfo));
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= d.source.bytes_in_buffer) {
        d.source.next_input_byte += skip;
        d.source.bytes_in_buffer -= skip;
        return;
    }
    d.offset = std::min<off_t>(d.fileSize, d.offset + static_cast<off_t>(skip - d.source.bytes_in_buffer));
    d.source.next_input_byte = nullptr;
    d.source.bytes_in_buffer = 0;
}

void termSource(j_decompress_ptr)
{
}

long long outputPixels(const jpeg_decompress_struct& cinfo)
{
    return static_cast<long long>(cinfo.output_width) * static_cast<long long>(cinfo.output_height);
}

// What libjpeg will allocate to keep every coefficient of a file of several scans (progressive,
// or components in separate scans), with each component rounded up to whole MCUs as it does.
long long coefficientBufferBytes(const jpeg_decompress_struct& cinfo)
{
    long long bytes = 0;
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info& c = cinfo.comp_info[ci];
        const auto roundUp = [](long long a, long long b) { return (a + b - 1) / b * b; };
        bytes += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor)
            * static_cast<long long>(sizeof(JBLOCK));
    }
    return bytes;
}

// The orientation tag of the first Exif segment that carries one.
int orientationOf(const jpeg_decompress_struct& cinfo)
{
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1)
            continue;
        const int orientation = exifOrientation(marker->data, marker->data_length);
        if (orientation != 0)
            return orientation;
    }
    return 1;
}

// Stands before the luma's inverse DCT: each block is scored, then transformed as libjpeg would.
// A tile is a whole number of the iMCU row's block rows (1, 2 or 4), so the block's row within
// the iMCU row does not change its tile.
void scoreAndTransform(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR coef,
    JSAMPARRAY output, JDIMENSION column)
{
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(cinfo));
    d.tiles.add(coef, static_cast<int>(cinfo->output_iMCU_row) * component->v_samp_factor,
        static_cast<int>(column) / component->DCT_scaled_size);
    d.lumaIdct(cinfo, component, coef, output, column);
}

// Scores the luma's blocks as the decode goes, when the scale keeps every coefficient (at an
// eighth libjpeg drops all but the first of each block).
void scoreOnTheWay(Decoder& d)
{
    jpeg_decompress_struct& cinfo = d.cinfo;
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

// No object with a destructor lives in this frame between setjmp and a longjmp: everything
// that needs cleaning belongs to the Decoder, and read() destroys libjpeg's state on every path.
Outcome decodeJpeg(Decoder& d)
{
    jpeg_decompress_struct& cinfo = d.cinfo;
    const JpegDecodeSettings& settings = *d.settings;
    const int jumped = setjmp(d.jump);
    if (jumped != 0)
        return jumped == kCancelJump ? Outcome::Cancelled : Outcome::Failed;

    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kLibjpegMemoryLimit;
    cinfo.progress = &d.progress;
    cinfo.src = &d.source;
    if (settings.readOrientation) {
        // An APP1 segment is at most 64 KiB, and libjpeg keeps it in its own pool.
        jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    }
    jpeg_read_header(&cinfo, TRUE);
    d.header.width = static_cast<int>(cinfo.image_width);
    d.header.height = static_cast<int>(cinfo.image_height);
    d.header.orientation = settings.readOrientation ? orientationOf(cinfo) : 1;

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
    if (jpeg_has_multiple_scans(&cinfo) && coefficientBufferBytes(cinfo) > JpegDecoder::kMaxCoefficientBytes)
        return Outcome::Failed;

    jpeg_start_decompress(&cinfo);
    if (outputPixels(cinfo) > settings.maxPixels)
        return Outcome::Failed;
    // Set for the output pass that jpeg_start_decompress began, after libjpeg chose its own.
    if (settings.measureSharpness)
        scoreOnTheWay(d);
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
        if (d.cancelRequested())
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
    return Outcome::Decoded;
}

} // namespace

struct JpegDecoder::State : DecodeState { };

JpegDecoder::JpegDecoder()
    : state_(std::make_unique<State>())
{
}

JpegDecoder::~JpegDecoder() = default;

void JpegDecoder::setCancelCheckHook(std::function<void()> hook)
{
    state_->cancelCheckHook = std::move(hook);
}

bool JpegDecoder::read(const std::string& path, const JpegDecodeSettings& settings, QImage& image,
    JpegHeader& header, const std::atomic<bool>* cancelled)
{
    Decoder& d = *state_;
    d.cancelled = cancelled;
    if (d.cancelRequested())
        return false;

    // O_NONBLOCK keeps a FIFO named like a photo from blocking the paint; it is refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw AppError(formatMessage(kNotFound, path));
        throw AppError(formatMessage(kCannotOpen, path));
    }
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError(formatMessage(kCannotOpen, path));

    // The signature is read on its own first, so that a large file of another kind is not read
    // only to be refused.
    unsigned char signature[2] = {};
    const long long got = readAt(fd.get(), signature, sizeof signature, 0);
    if (got < 0)
        throw AppError(formatMessage(kCannotOpen, path));
    if (got < 2 || signature[0] != 0xFF || signature[1] != 0xD8)
        throw AppError(kWrongFormat);

    // At least two bytes, for the end marker put in when the data runs out.
    const std::size_t wanted
        = std::clamp<std::size_t>(static_cast<std::size_t>(st.st_size), 2, JpegDecoder::kMaxReadWindowBytes);
    struct Loan {
        Decoder& d;
        ~Loan()
        {
            windowPool().give({ std::move(d.window), d.windowCapacity });
            d.windowCapacity = 0;
        }
    } loan { d };
    WindowPool::Window window = windowPool().take(wanted);
    d.window = std::move(window.bytes);
    d.windowCapacity = window.capacity;
    if (wanted > d.windowCapacity) {
        d.window.reset();
        d.windowCapacity = 0;
        d.window.reset(new JOCTET[wanted]);
        d.windowCapacity = wanted;
    }
    d.fd = fd.get();
    d.fileSize = st.st_size;
    d.offset = 0;
    d.readFailed = false;

    d.cinfo = jpeg_decompress_struct {};
    d.cinfo.err = jpeg_std_error(&d.errorManager);
    d.errorManager.error_exit = errorExit;
    d.errorManager.emit_message = ignoreMessage;
    d.errorManager.output_message = ignoreOutput;
    d.cinfo.client_data = &d;
    d.source = jpeg_source_mgr {};
    d.source.init_source = initSource;
    d.source.fill_input_buffer = fillInputBuffer;
    d.source.skip_input_data = skipInputData;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = termSource;
    d.progress = jpeg_progress_mgr {};
    d.progress.progress_monitor = progressMonitor;
    d.settings = &settings;
    d.header = JpegHeader {};
    d.sharpness.reset();
    d.lumaIdct = nullptr;

    const Outcome outcome = decodeJpeg(d);
    // Frees everything libjpeg holds for this file, coefficient buffers included; safe after an
    // error at any point, even inside jpeg_create_decompress.
    jpeg_destroy_decompress(&d.cinfo);
    d.fd = -1;
    d.cancelled = nullptr;
    d.settings = nullptr;
    d.tiles.clear();
    d.lumaIdct = nullptr;

    switch (outcome) {
    case Outcome::Decoded:
        image = std::move(d.pending);
        d.pending = QImage();
        header = d.header;
        lastSharpness_ = d.sharpness;
        return true;
    case Outcome::Cancelled:
        d.pending = QImage();
        return false;
    case Outcome::Failed:
        break;
    }
    d.pending = QImage();
    if (d.readFailed)
        throw AppError(formatMessage(kCannotOpen, path));
    throw AppError(kJpegError);
}

} // namespace pelamira
