#include "thumbs/thumb_reader.h"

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
#include <jpeglib.h>
#include <new>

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

// A progressive file keeps all its coefficients while it decodes (about 69 MiB for 24 MP).
// A header that claims an absurd size must end as a decoder error, not eat all memory.
constexpr long kMaxDecoderMemory = 1L << 30;

// The file buffer is kept between decodes; one that grew beyond this for an unusually large
// file is handed back afterwards.
constexpr std::size_t kKeptBufferBytes = std::size_t(64) << 20;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// A fatal error must not unwind through libjpeg's C frames as a C++ exception, so it jumps back
// to the setjmp in decodeJpeg; the exception is thrown from there on.
[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (data cut short, damaged entropy data) are ignored: what could be decoded is shown.
void ignoreMessage(j_common_ptr, int)
{
}
void ignoreOutput(j_common_ptr)
{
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

// Reads up to size bytes; fewer only at the end of the file.
std::size_t readFully(int fd, unsigned char* buffer, std::size_t size, const std::string& path)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw AppError(formatMessage(kCannotOpen, path));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

struct ThumbReader::Decoder {
    jpeg_decompress_struct cinfo {};
    ErrorManager error {};
    bool created = false;
    // The whole file, read at once: one read call, then libjpeg works from memory.
    std::unique_ptr<JOCTET[]> data;
    std::size_t capacity = 0;
    std::size_t size = 0;
    // Decoded into here and handed to the caller only on success, so a failed decode leaves the
    // caller's image as it was.
    QImage pending;
};

namespace {

// No object with a destructor lives in the frames between setjmp and longjmp in these two
// functions: everything that needs cleaning belongs to the Decoder.
bool createDecompress(jpeg_decompress_struct& cinfo, ErrorManager& error)
{
    if (setjmp(error.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    return true;
}

bool decodeJpeg(
    jpeg_decompress_struct& cinfo, ErrorManager& error, const JOCTET* data, std::size_t size, QImage& image)
{
    if (setjmp(error.jump)) {
        // Frees the coefficient buffers and everything else of this image; the object is ready
        // for the next file.
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);

    cinfo.scale_num = 1;
    cinfo.scale_denom = 4;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.dither_mode = JDITHER_ORDERED;
    cinfo.do_block_smoothing = FALSE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : kRgb32Space;

    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    image = QImage(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }

    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    constexpr int kRowsPerCall = 16;
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        const int count = std::min(kRowsPerCall, height - first);
        for (int i = 0; i < count; ++i)
            rows[i] = bits + (first + i) * stride;
        if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)) == 0) {
            // Only a suspending source returns no rows; ours never does, but never spin.
            jpeg_abort_decompress(&cinfo);
            return false;
        }
    }
    if (cmyk) {
        const bool inverted = cinfo.saw_Adobe_marker;
        for (int y = 0; y < height; ++y)
            cmykToRgb32(bits + y * stride, width, inverted);
    }
    // Not jpeg_finish_decompress: the pixels are complete, and whatever follows the last scan
    // need not be parsed. Aborting releases the image's memory just the same.
    jpeg_abort_decompress(&cinfo);
    return true;
}

} // namespace

ThumbReader::ThumbReader()
    : decoder_(std::make_unique<Decoder>())
{
    Decoder& d = *decoder_;
    d.cinfo.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = errorExit;
    d.error.pub.emit_message = ignoreMessage;
    d.error.pub.output_message = ignoreOutput;
    if (!createDecompress(d.cinfo, d.error))
        throw std::bad_alloc();
    d.created = true;
}

ThumbReader::~ThumbReader()
{
    if (decoder_->created)
        jpeg_destroy_decompress(&decoder_->cinfo);
}

void ThumbReader::read(const std::string& path, QImage& image)
{
    Decoder& d = *decoder_;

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
    // whole only to be refused.
    unsigned char signature[2] = {};
    if (readFully(fd.get(), signature, sizeof signature, path) < sizeof signature || signature[0] != 0xFF
        || signature[1] != 0xD8)
        throw AppError(kWrongFormat);

    const std::size_t fileSize = std::max<std::size_t>(static_cast<std::size_t>(st.st_size), 2);
    if (fileSize > d.capacity) {
        d.data.reset();
        d.capacity = 0;
        d.data.reset(new JOCTET[fileSize]);
        d.capacity = fileSize;
    }
    // A file that grows while it is read is taken as it was measured; one that shrinks, as far
    // as it goes.
    d.data[0] = signature[0];
    d.data[1] = signature[1];
    d.size = 2 + readFully(fd.get(), d.data.get() + 2, fileSize - 2, path);

    const bool decoded = decodeJpeg(d.cinfo, d.error, d.data.get(), d.size, d.pending);
    if (d.capacity > kKeptBufferBytes) {
        d.data.reset();
        d.capacity = 0;
    }
    if (!decoded) {
        d.pending = QImage();
        throw AppError(kJpegError);
    }
    image = std::move(d.pending);
    d.pending = QImage();
    ++decodeCount_;
}

} // namespace pelamira
