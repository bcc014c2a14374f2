#include "formats/raw_preview.h"

#include "formats/civil_date.h"
#include "formats/exif_header.h"
#include "formats/photo_file.h"
#include "formats/raw_helper.h"
#include "formats/tiff_reader.h"

#include "platform/app_error.h"
#include "platform/regular_file.h"

#include <libraw/libraw.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace pelamira {

namespace {

// LibRaw gives the capture time as the computer's local clock would read it; the program compares
// times of the camera's clock as it reads (see ExifHeader::captureTime), so it is read back.
std::optional<std::int64_t> cameraClockMs(std::time_t stamp)
{
    if (stamp <= 0)
        return std::nullopt;
    std::tm local {};
    if (!::localtime_r(&stamp, &local))
        return std::nullopt;
    const std::int64_t days = daysFromCivil(
        local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday));
    return (days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000;
}

// What LibRaw keeps of a raw file's Exif but the exposure compensation and the flash: those are
// taken from its Exif directory as LibRaw walks it.
struct ExifExtras {
    std::optional<double> bias;
    std::optional<bool> flashFired;
};

std::uint32_t valueOf(const unsigned char* bytes, int size, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= std::uint32_t(bytes[bigEndian ? i : size - 1 - i]) << (8 * (size - 1 - i));
    return value;
}

// Called for every entry of the directories LibRaw parses, with the stream at the entry's values.
// Tags of maker notes and other private directories come with high bits set, so they never match.
void exifEntry(void* context, int tag, int type, int count, unsigned order, void* stream, INT64)
{
    auto& extras = *static_cast<ExifExtras*>(context);
    auto& in = *static_cast<LibRaw_abstract_datastream*>(stream);
    const bool bigEndian = order == 0x4D4D;
    unsigned char bytes[8];
    const auto kind = static_cast<unsigned>(type);
    const auto id = static_cast<unsigned>(tag);
    if (id == exif::kExposureBiasTag && !extras.bias && count >= 1
        && (kind == tiff::kSignedRational || kind == tiff::kRational)) {
        if (in.read(bytes, 1, 8) != 8)
            return;
        const std::uint32_t numerator = valueOf(bytes, 4, bigEndian);
        const std::uint32_t denominator = valueOf(bytes + 4, 4, bigEndian);
        if (denominator == 0)
            return;
        const double value = kind == tiff::kSignedRational
            ? double(static_cast<std::int32_t>(numerator)) / double(static_cast<std::int32_t>(denominator))
            : double(numerator) / double(denominator);
        extras.bias = plausibleBias(value);
    } else if (id == exif::kFlashTag && !extras.flashFired && count >= 1 && kind == tiff::kShort) {
        if (in.read(bytes, 1, 2) != 2)
            return;
        extras.flashFired = (valueOf(bytes, 2, bigEndian) & 1) != 0;
    }
}

// A fixed-size text field of LibRaw's, which may lack its NUL.
std::string_view fieldText(const char* field, std::size_t size)
{
    return std::string_view(field, ::strnlen(field, size));
}

int progressCallback(void* data, LibRaw_progress, int, int)
{
    const auto* cancelled = static_cast<const std::atomic<bool>*>(data);
    return cancelled && cancelled->load() ? 1 : 0;
}

} // namespace

int exifOrientationOfFlip(int flip)
{
    switch (flip) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 3;
    case 4:
        return 5;
    case 5:
        return 8;
    case 6:
        return 6;
    case 7:
        return 7;
    default:
        return 1;
    }
}

struct RawReader::State {
    std::unique_ptr<LibRaw> raw;
    ExifExtras extras;

    // The file's processor, made afresh for it and gone with it on every path.
    struct Processor {
        explicit Processor(State& state)
            : state(state)
            , raw(state.fresh())
        {
        }
        ~Processor() { state.raw.reset(); }
        Processor(const Processor&) = delete;
        Processor& operator=(const Processor&) = delete;
        State& state;
        LibRaw& raw;
    };

    LibRaw& fresh()
    {
        // A new processor per file: nothing of one file's state can stand in for the next one's.
        raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
        // Bounded below LibRaw's own default, so that a reader per core stays within memory.
        raw->imgdata.params.max_raw_memory_mb = 1024;
        extras = {};
        raw->set_exifparser_handler(exifEntry, &extras);
        return *raw;
    }

    // After a successful open: how the photo was taken.
    ShootingData shooting() const;

    // After a successful open: the picture, from the embedded preview or a half-size decode.
    bool take(RawPicture& picture, const std::atomic<bool>* cancelled);
};

ShootingData RawReader::State::shooting() const
{
    const libraw_data_t& d = raw->imgdata;
    ShootingData data;
    data.taken = cameraClockMs(d.other.timestamp);
    data.make = cleanField(fieldText(d.idata.make, sizeof d.idata.make));
    data.model = cleanField(fieldText(d.idata.model, sizeof d.idata.model));
    data.lens = cleanField(fieldText(d.lens.Lens, sizeof d.lens.Lens));
    data.focalLength = plausibleFocalLength(d.other.focal_len);
    if (plausibleFocalLength(d.lens.FocalLengthIn35mmFormat))
        data.focalLength35 = d.lens.FocalLengthIn35mmFormat;
    data.fNumber = plausibleFNumber(d.other.aperture);
    data.exposureTime = plausibleExposureTime(d.other.shutter);
    data.iso = plausibleIso(d.other.iso_speed);
    data.exposureBias = extras.bias;
    data.flashFired = extras.flashFired;
    return data;
}

bool RawReader::State::take(RawPicture& picture, const std::atomic<bool>* cancelled)
{
    LibRaw& r = *raw;
    RawPicture result;
    result.orientation = exifOrientationOfFlip(r.imgdata.sizes.flip);
    result.captureTime = cameraClockMs(r.imgdata.other.timestamp);
    result.shooting = shooting();

    const libraw_thumbnail_t& thumb = r.imgdata.thumbnail;
    if (r.imgdata.thumbnail.tlength > 0 && thumb.tlength <= kMaxPreviewBytes && r.unpack_thumb() == LIBRAW_SUCCESS
        && thumb.thumb && thumb.tlength > 0) {
        if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(thumb.thumb);
            result.bytes.assign(bytes, bytes + thumb.tlength);
            result.kind = RawPicture::Kind::Jpeg;
            picture = std::move(result);
            return true;
        }
        if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.twidth > 0 && thumb.theight > 0
            && static_cast<std::size_t>(thumb.twidth) * thumb.theight * 3 <= thumb.tlength) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(thumb.thumb);
            result.bytes.assign(bytes, bytes + static_cast<std::size_t>(thumb.twidth) * thumb.theight * 3);
            result.kind = RawPicture::Kind::Rgb;
            result.width = thumb.twidth;
            result.height = thumb.theight;
            picture = std::move(result);
            return true;
        }
    }

    // No preview to show: the raw data developed at half size (each 2 x 2 block of the sensor one
    // pixel, no demosaicing), turned upright by LibRaw.
    const long long sensor = static_cast<long long>(r.imgdata.sizes.raw_width) * r.imgdata.sizes.raw_height;
    if (sensor <= 0 || sensor > kMaxSensorPixels)
        throw AppError(kPhotoBroken);
    r.imgdata.params.half_size = 1;
    r.imgdata.params.use_camera_wb = 1;
    r.imgdata.params.output_bps = 8;
    r.imgdata.params.user_qual = 0;
    r.set_progress_handler(progressCallback, const_cast<std::atomic<bool>*>(cancelled));
    const int unpacked = r.unpack();
    if (cancelled && cancelled->load())
        return false;
    if (unpacked != LIBRAW_SUCCESS)
        throw AppError(kPhotoBroken);
    const int processed = r.dcraw_process();
    if (processed == LIBRAW_CANCELLED_BY_CALLBACK || (cancelled && cancelled->load()))
        return false;
    if (processed != LIBRAW_SUCCESS)
        throw AppError(kPhotoBroken);
    int error = 0;
    libraw_processed_image_t* image = r.dcraw_make_mem_image(&error);
    if (!image)
        throw AppError(kPhotoBroken);
    struct Clear {
        libraw_processed_image_t* image;
        ~Clear() { LibRaw::dcraw_clear_mem(image); }
    } clear { image };
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1)
        || image->width == 0 || image->height == 0)
        throw AppError(kPhotoBroken);
    const std::size_t pixels = static_cast<std::size_t>(image->width) * image->height;
    if (image->data_size < pixels * image->colors)
        throw AppError(kPhotoBroken);
    result.bytes.resize(pixels * 3);
    if (image->colors == 3) {
        std::memcpy(result.bytes.data(), image->data, pixels * 3);
    } else {
        for (std::size_t i = 0; i < pixels; ++i)
            result.bytes[3 * i] = result.bytes[3 * i + 1] = result.bytes[3 * i + 2] = image->data[i];
    }
    result.kind = RawPicture::Kind::Rgb;
    result.width = image->width;
    result.height = image->height;
    result.orientation = 1;
    result.developed = true;
    picture = std::move(result);
    return true;
}

RawReader::RawReader()
    : state_(std::make_unique<State>())
{
}

RawReader::~RawReader() = default;

namespace {

std::string& helperProgram()
{
    static std::string program;
    return program;
}

} // namespace

void RawReader::readInHelper(std::string program)
{
    helperProgram() = std::move(program);
}

RawHelperClient* RawReader::helper()
{
    if (helperProgram().empty())
        return nullptr;
    if (!helper_)
        helper_ = std::make_unique<RawHelperClient>(helperProgram());
    return helper_.get();
}

bool RawReader::read(const std::string& path, RawPicture& picture, const std::atomic<bool>* cancelled)
{
    if (RawHelperClient* client = helper())
        if (const std::optional<bool> read = client->read(path, picture, cancelled))
            return *read;
    return readHere(path, picture, cancelled);
}

std::optional<RawFacts> RawReader::facts(const std::string& path)
{
    if (RawHelperClient* client = helper())
        if (auto facts = client->facts(path))
            return *facts;
    return factsHere(path);
}

bool RawReader::readHere(const std::string& path, RawPicture& picture, const std::atomic<bool>* cancelled)
{
    if (cancelled && cancelled->load())
        return false;
    {
        // LibRaw opens the file by name; what is no regular file (a FIFO would block it) never
        // gets that far.
        openPhotoFile(path);
    }
    const State::Processor processor(*state_);
    LibRaw& r = processor.raw;
    // The file could be opened above: whatever LibRaw refuses (it reports a file too short for its
    // structures as a read error) lies in the content.
    if (r.open_file(path.c_str()) != LIBRAW_SUCCESS)
        throw AppError(kPhotoWrongFormat);
    return state_->take(picture, cancelled);
}

bool RawReader::readBytes(const unsigned char* data, std::size_t size, RawPicture& picture,
    const std::atomic<bool>* cancelled)
{
    if (cancelled && cancelled->load())
        return false;
    const State::Processor processor(*state_);
    LibRaw& r = processor.raw;
    if (r.open_buffer(const_cast<unsigned char*>(data), size) != LIBRAW_SUCCESS)
        throw AppError(kPhotoWrongFormat);
    return state_->take(picture, cancelled);
}

std::optional<RawFacts> RawReader::factsHere(const std::string& path)
{
    if (!openRegularFile(path, Links::Follow))
        return std::nullopt;
    const State::Processor processor(*state_);
    LibRaw& r = processor.raw;
    if (r.open_file(path.c_str()) != LIBRAW_SUCCESS)
        return std::nullopt;
    return RawFacts { exifOrientationOfFlip(r.imgdata.sizes.flip), cameraClockMs(r.imgdata.other.timestamp) };
}

} // namespace pelamira
