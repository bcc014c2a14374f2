#include "bursts/sharpness_meter.h"

#include "bursts/sharpness_tiles.h"

#include "platform/app_error.h"
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

// The inverse DCT's method table (struct jpeg_inverse_dct) is where the meter receives each block
// of coefficients; libjpeg declares it with its internals.
#define JPEG_INTERNALS
#include <jpeglib.h>
#include <jerror.h>

namespace pelamira {

namespace {

const char kNotFound[] = "File \"%s\" does not exist";
const char kCannotOpen[] = "Unable to open file \"%s\"";
const char kWrongFormat[] = "Wrong image format";
const char kJpegError[] = "JPEG error";

// libjpeg's own limit (which also counts its row buffers) stays a little above the coefficient
// bound, checked first, as a second line.
constexpr long kLibjpegMemoryLimit = static_cast<long>(SharpnessMeter::kMaxCoefficientBytes + (32LL << 20));
constexpr int kCancelJump = 2;
// Samples across a block of the picture put out beside the measuring.
constexpr int kOutputBlockSize = 2;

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

enum class Outcome { Measured, Failed, Cancelled };

struct MeterState {
    // Made afresh for every file, so nothing of one file (its tables above all) serves the next.
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr errorManager {};
    jpeg_source_mgr source {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump {};

    // The file is fed to libjpeg through this window: a photo fits whole; a larger file is read
    // piece by piece.
    std::unique_ptr<JOCTET[]> window;
    std::size_t windowCapacity = 0;
    int fd = -1;
    off_t fileSize = 0;
    off_t offset = 0;
    bool readFailed = false;

    const std::atomic<bool>* cancelled = nullptr;
    std::function<void()> cancelCheckHook;

    SharpnessTiles tiles;
    float dcQuant = 1;
    double score = 0;

    bool cancelRequested()
    {
        if (cancelCheckHook)
            cancelCheckHook();
        return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
    }
};

MeterState& stateOf(j_common_ptr cinfo)
{
    return *static_cast<MeterState*>(cinfo->client_data);
}

// A fatal error must not unwind through libjpeg's C frames as a C++ exception: it jumps back to
// the setjmp in measureCoefficients.
[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    std::longjmp(stateOf(cinfo).jump, 1);
}

void ignoreMessage(j_common_ptr, int)
{
}
void ignoreOutput(j_common_ptr)
{
}

// Called for every row of blocks libjpeg takes in.
void progressMonitor(j_common_ptr cinfo)
{
    MeterState& s = stateOf(cinfo);
    if (s.cancelRequested())
        std::longjmp(s.jump, kCancelJump);
}

void initSource(j_decompress_ptr)
{
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    MeterState& s = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (s.offset > 0 && s.cancelRequested())
        std::longjmp(s.jump, kCancelJump);
    // The file is taken as long as it was measured: one that grows while it is read adds nothing.
    const std::size_t left = s.offset < s.fileSize ? static_cast<std::size_t>(s.fileSize - s.offset) : 0;
    const long long n = readAt(s.fd, s.window.get(), std::min(left, s.windowCapacity), s.offset);
    if (n < 0) {
        s.readFailed = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (n == 0) {
        // The data ends early: an end marker lets libjpeg finish with what it has.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        s.window[0] = 0xFF;
        s.window[1] = JPEG_EOI;
        s.source.next_input_byte = s.window.get();
        s.source.bytes_in_buffer = 2;
        return TRUE;
    }
    s.offset += static_cast<off_t>(n);
    s.source.next_input_byte = s.window.get();
    s.source.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    MeterState& s = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= s.source.bytes_in_buffer) {
        s.source.next_input_byte += skip;
        s.source.bytes_in_buffer -= skip;
        return;
    }
    s.offset = std::min<off_t>(s.fileSize, s.offset + static_cast<off_t>(skip - s.source.bytes_in_buffer));
    s.source.next_input_byte = nullptr;
    s.source.bytes_in_buffer = 0;
}

void termSource(j_decompress_ptr)
{
}

// What libjpeg allocates to keep every coefficient, each component rounded up to whole MCUs.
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

// Takes the place of the luma's inverse DCT: libjpeg hands it every block of the luma, in the
// order of the picture, as the entropy decoder produced it. Its energies go to the block's tile;
// its output samples (the picture is put out at a quarter, 2 x 2 samples a block, which nobody
// looks at) are the block's mean.
void measureBlock(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR coef, JSAMPARRAY output,
    JDIMENSION column)
{
    MeterState& s = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    // A tile is a whole number of the iMCU row's block rows (1, 2 or 4), so the row of blocks
    // within the iMCU row does not change the tile.
    s.tiles.add(coef, static_cast<int>(cinfo->output_iMCU_row) * component->v_samp_factor,
        static_cast<int>(column) / kOutputBlockSize);
    const long mean = 128 + std::lround(static_cast<float>(coef[0]) * s.dcQuant / 8.0f);
    const auto sample = static_cast<JSAMPLE>(std::clamp(mean, 0L, 255L));
    for (int y = 0; y < kOutputBlockSize; ++y)
        for (int x = 0; x < kOutputBlockSize; ++x)
            output[y][column + static_cast<JDIMENSION>(x)] = sample;
}

// No object with a destructor lives in this frame between setjmp and a longjmp: everything that
// needs cleaning belongs to the state, and measure() destroys libjpeg's state on every path.
Outcome measureCoefficients(MeterState& s)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    const int jumped = setjmp(s.jump);
    if (jumped != 0)
        return jumped == kCancelJump ? Outcome::Cancelled : Outcome::Failed;

    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kLibjpegMemoryLimit;
    cinfo.progress = &s.progress;
    cinfo.src = &s.source;
    jpeg_read_header(&cinfo, TRUE);
    // Weighed on the header alone, before any coefficient exists: the coefficients of a file of
    // several scans are all kept until its last scan, and any file's are all decoded.
    if (coefficientBufferBytes(cinfo) > SharpnessMeter::kMaxCoefficientBytes)
        return Outcome::Failed;

    // Put out at a quarter, the luma alone where the file has one: the entropy decoding, which
    // nothing can spare, is nearly all the work left. (At an eighth libjpeg would not keep the
    // AC coefficients at all.)
    cinfo.scale_num = kOutputBlockSize;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_block_smoothing = FALSE;
    cinfo.do_fancy_upsampling = FALSE;
    if (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);

    // The first component is the luma of YCbCr and YCCK files, and the grey of greyscale ones.
    jpeg_component_info& luma = cinfo.comp_info[0];
    const JQUANT_TBL* table = luma.quant_table;
    if (table == nullptr || cinfo.idct == nullptr || luma.DCT_scaled_size != kOutputBlockSize)
        return Outcome::Failed;
    s.tiles.start(static_cast<int>(luma.width_in_blocks), static_cast<int>(luma.height_in_blocks),
        table->quantval);
    s.dcQuant = static_cast<float>(table->quantval[0]);
    // Set for the output pass that jpeg_start_decompress began, after libjpeg chose its own.
    cinfo.idct->inverse_DCT[0] = measureBlock;

    const auto stride
        = static_cast<JDIMENSION>(cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components));
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, stride,
        static_cast<JDIMENSION>(cinfo.rec_outbuf_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        if (s.cancelRequested())
            return Outcome::Cancelled;
        // Only a suspending source returns no rows; ours never does, but never spin.
        if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(cinfo.rec_outbuf_height)) == 0)
            return Outcome::Failed;
    }
    s.score = s.tiles.score();
    return Outcome::Measured;
}

} // namespace

struct SharpnessMeter::State : MeterState { };

SharpnessMeter::SharpnessMeter()
    : state_(std::make_unique<State>())
{
}

SharpnessMeter::~SharpnessMeter() = default;

void SharpnessMeter::setCancelCheckHook(std::function<void()> hook)
{
    state_->cancelCheckHook = std::move(hook);
}

std::optional<double> SharpnessMeter::measure(const std::string& path, const std::atomic<bool>* cancelled)
{
    MeterState& s = *state_;
    s.cancelled = cancelled;
    if (s.cancelRequested())
        return std::nullopt;

    // O_NONBLOCK keeps a FIFO named like a photo from blocking; it is refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw AppError(formatMessage(kNotFound, path));
        throw AppError(formatMessage(kCannotOpen, path));
    }
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError(formatMessage(kCannotOpen, path));
    unsigned char signature[2] = {};
    const long long got = readAt(fd.get(), signature, sizeof signature, 0);
    if (got < 0)
        throw AppError(formatMessage(kCannotOpen, path));
    if (got < 2 || signature[0] != 0xFF || signature[1] != 0xD8)
        throw AppError(kWrongFormat);

    // At least two bytes, for the end marker put in when the data runs out.
    const std::size_t wanted
        = std::clamp<std::size_t>(static_cast<std::size_t>(st.st_size), 2, kMaxReadWindowBytes);
    if (wanted > s.windowCapacity) {
        s.window.reset();
        s.windowCapacity = 0;
        s.window.reset(new JOCTET[wanted]);
        s.windowCapacity = wanted;
    }
    s.fd = fd.get();
    s.fileSize = st.st_size;
    s.offset = 0;
    s.readFailed = false;

    s.cinfo = jpeg_decompress_struct {};
    s.cinfo.err = jpeg_std_error(&s.errorManager);
    s.errorManager.error_exit = errorExit;
    s.errorManager.emit_message = ignoreMessage;
    s.errorManager.output_message = ignoreOutput;
    s.cinfo.client_data = &s;
    s.source = jpeg_source_mgr {};
    s.source.init_source = initSource;
    s.source.fill_input_buffer = fillInputBuffer;
    s.source.skip_input_data = skipInputData;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = termSource;
    s.progress = jpeg_progress_mgr {};
    s.progress.progress_monitor = progressMonitor;

    const Outcome outcome = measureCoefficients(s);
    // Frees everything libjpeg holds for this file, the coefficients included.
    jpeg_destroy_decompress(&s.cinfo);
    s.fd = -1;
    s.cancelled = nullptr;
    s.tiles.clear();

    switch (outcome) {
    case Outcome::Measured:
        return s.score;
    case Outcome::Cancelled:
        return std::nullopt;
    case Outcome::Failed:
        break;
    }
    if (s.readFailed)
        throw AppError(formatMessage(kCannotOpen, path));
    throw AppError(kJpegError);
}

} // namespace pelamira
