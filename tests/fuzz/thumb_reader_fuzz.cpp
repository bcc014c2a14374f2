// libFuzzer target for ThumbReader: each input is two files, A and B. B is decoded by a fresh
// reader, then A and B one after the other by a reader that lives through the whole run; B must
// come out the same both ways, so anything one file leaves in the decoder shows up. A can also
// be cancelled at a point the input chooses. Built only with -DPELAMIRA_FUZZ=ON (README.md).
//
// Input: two bytes (little endian) giving A's length, one byte giving the cancel point in A's
// decode (0: never), then A's bytes, then B's.
#include "thumbs/thumb_reader.h"

#include "platform/app_error.h"

#include <QImage>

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
