#include "bursts/sharpness_meter.h"

#include "bursts/sharpness_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The inverse DCT's method table (struct jpeg_inverse_dct) is where the meter receives each block
// of coefficients; libjpeg declares it with its internals.
#define JPEG_INTERNALS
#include <jpeglib.h>

namespace pelamira {

namespace {

// Samples across a block of the picture put out beside the measuring.
constexpr int kOutputBlockSize = 2;

struct MeterState : JpegSource::Pass {
    JpegSource source;
    SharpnessTiles tiles;
    float dcQuant = 1;
    double score = 0;

    JpegSource::Outcome run(jpeg_decompress_struct& cinfo, JpegSource& source) override;
};

MeterState& stateOf(j_decompress_ptr cinfo)
{
    return static_cast<MeterState&>(JpegSource::passOf(cinfo));
}

// Takes the place of the luma's inverse DCT: libjpeg hands it every block of the luma, in the
// order of the picture, as the entropy decoder produced it. Its energies go to the block's tile;
// its output samples (the picture is put out at a quarter, 2 x 2 samples a block, which nobody
// looks at) are the block's mean.
void measureBlock(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR coef, JSAMPARRAY output,
    JDIMENSION column)
{
    MeterState& s = stateOf(cinfo);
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

// No object with a destructor lives in this frame: libjpeg may leave it by a jump. What needs
// cleaning belongs to the meter, and measure() cleans it on every path.
JpegSource::Outcome MeterState::run(jpeg_decompress_struct& cinfo, JpegSource& source)
{
    using Outcome = JpegSource::Outcome;
    MeterState& s = *this;
    jpeg_read_header(&cinfo, TRUE);
    // Weighed on the header alone, before any coefficient exists: the coefficients of a file of
    // several scans are all kept until its last scan, and any file's are all decoded.
    if (jpegCoefficientBytes(cinfo) > SharpnessMeter::kMaxCoefficientBytes)
        return Outcome::Failed;
    if (jpeg_has_multiple_scans(&cinfo) && !source.holdDecodeMemory(jpegCoefficientBytes(cinfo)))
        return Outcome::Cancelled;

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
        if (source.cancelRequested())
            return Outcome::Cancelled;
        // Only a suspending source returns no rows; ours never does, but never spin.
        if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(cinfo.rec_outbuf_height)) == 0)
            return Outcome::Failed;
    }
    s.score = s.tiles.score();
    return Outcome::Done;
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
    state_->source.setCancelCheckHook(std::move(hook));
}

std::optional<double> SharpnessMeter::measure(const std::string& path, const std::atomic<bool>* cancelled)
{
    MeterState& s = *state_;
    struct Clean {
        MeterState& s;
        ~Clean() { s.tiles.clear(); }
    } clean { s };
    if (!s.source.readFile(path, s, cancelled))
        return std::nullopt;
    return s.score;
}

} // namespace pelamira
