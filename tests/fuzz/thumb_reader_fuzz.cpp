// libFuzzer target for ThumbReader: each input is two files, A and B. B is decoded by a fresh
// reader, then A and B one after the other by a reader that lives through the whole run; B must
// come out the same both ways, so anything one file leaves in the decoder shows up. A can also
// be cancelled at a point the input chooses. Built only with -DPELAMIRA_FUZZ=ON (README.md).
//
// Input: two bytes (little endian) giving A's length, one byte giving the cancel point in A's
// decode (0: never), then A's bytes, then B's.
//
// Pairs in which a file claims a picture between kCheapClaim and kRefusedClaim pixels are
// skipped: a few bytes claiming 90 megapixels are a legitimate decode of a second in a Release
// build and ten under the sanitizers, and a corpus full of them slowed the run to a few
// executions a second. Claims beyond kRefusedClaim stay in: the reader must refuse them at once.
#include "thumbs/thumb_reader.h"

#include "platform/app_error.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using pelamira::AppError;
using pelamira::ThumbReader;

struct Result {
    bool decoded = false;
    bool cancelled = false;
    std::string error;
    QImage image;
};

constexpr long long kCheapClaim = 1LL << 21;
// An eighth of a larger picture is beyond the thumbnail bound.
constexpr long long kRefusedClaim = (8LL * 8) * ThumbReader::kMaxThumbnailPixels;

// The largest picture that a frame header anywhere in the bytes claims (a rough look: libjpeg
// reads only the first, but a filter for speed may take too much).
long long largestClaim(const std::uint8_t* data, std::size_t size)
{
    long long largest = 0;
    for (std::size_t i = 0; i + 9 <= size; ++i) {
        const std::uint8_t m = data[i + 1];
        if (data[i] != 0xFF || m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC)
            continue;
        const long long height = data[i + 5] << 8 | data[i + 6];
        const long long width = data[i + 7] << 8 | data[i + 8];
        largest = std::max(largest, width * height);
    }
    return largest;
}

bool tooSlowToFuzz(const std::uint8_t* data, std::size_t size)
{
    const long long claim = largestClaim(data, size);
    return claim > kCheapClaim && claim <= kRefusedClaim;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "thumb_reader_fuzz: %s\n", what);
    std::abort();
}

QImage sentinel()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    return image;
}

Result decode(ThumbReader& reader, const std::string& path, const std::atomic<bool>* cancelled = nullptr)
{
    Result result;
    result.image = sentinel();
    try {
        result.decoded = reader.read(path, result.image, cancelled);
        result.cancelled = !result.decoded;
    } catch (const AppError& error) {
        result.error = error.what();
    }
    if (!result.decoded && result.image != sentinel())
        fail("a failed or cancelled decode changed the caller's image");
    if (result.decoded
        && static_cast<long long>(result.image.width()) * result.image.height()
            > ThumbReader::kMaxThumbnailPixels)
        fail("a picture beyond the bound");
    if (result.decoded && result.image.format() != QImage::Format_RGB32)
        fail("a picture not in RGB32");
    return result;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        fail("cannot write a scratch file");
}

std::string scratchDir()
{
    static std::string dir = [] {
        std::string pattern
            = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/thumbfuzz-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("cannot make a scratch folder");
        return pattern;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t rest = size - 3;
    const std::size_t lengthA
        = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % (rest + 1);
    const int cancelAt = data[2];
    if (tooSlowToFuzz(data + 3, lengthA) || tooSlowToFuzz(data + 3 + lengthA, rest - lengthA))
        return 0;
    const std::string pathA = scratchDir() + "/a.jpg";
    const std::string pathB = scratchDir() + "/b.jpg";
    writeFile(pathA, data + 3, lengthA);
    writeFile(pathB, data + 3 + lengthA, rest - lengthA);

    ThumbReader fresh;
    const Result alone = decode(fresh, pathB);

    static ThumbReader shared;
    std::atomic<bool> cancelled { false };
    int checks = 0;
    if (cancelAt != 0) {
        shared.setCancelCheckHook([&] {
            if (++checks == cancelAt)
                cancelled = true;
        });
    }
    const Result first = decode(shared, pathA, &cancelled);
    shared.setCancelCheckHook({});
    if (first.cancelled && !cancelled)
        fail("a decode reported a cancel that nobody asked for");

    const Result after = decode(shared, pathB);
    if (after.decoded != alone.decoded || after.cancelled != alone.cancelled)
        fail("B decodes differently after A");
    if (after.error != alone.error)
        fail("B fails differently after A");
    if (after.image != alone.image)
        fail("B's picture differs after A");
    return 0;
}
