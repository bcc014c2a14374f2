#include "formats/jpeg_source.h"

#include "formats/photo_file.h"

#include "platform/app_error.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace pelamira {

namespace {


// libjpeg's own limit (which also counts its row buffers) stays a little above the coefficient
// bound, weighed first by each pass, as a second line.
constexpr long kLibjpegMemoryLimit = static_cast<long>(JpegSource::kMaxCoefficientBytes + (32LL << 20));

// setjmp's second return: 1 for a fatal decoder error, this for a cancel seen inside libjpeg.
constexpr int kCancelJump = 2;

const JOCTET kEndOfImage[2] = { 0xFF, JPEG_EOI };

// The read windows of every source, lent out for one file at a time.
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

} // namespace

struct JpegSource::State {
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr errorManager {};
    jpeg_source_mgr source {};
    jpeg_progress_mgr progress {};
    std::jmp_buf jump {};

    // A file is read through the window; bytes in memory are handed over as they are.
    WindowPool::Window window;
    int fd = -1;
    const JOCTET* memory = nullptr;
    std::int64_t size = 0;
    std::int64_t offset = 0;
    bool readFailed = false;
    int warnings = 0;

    const std::atomic<bool>* cancelled = nullptr;
    std::function<void()> cancelCheckHook;
    Pass* pass = nullptr;
    JpegSource* owner = nullptr;
    long long heldDecodeMemory = 0; // of the shared bound, until the read ends

    bool cancelRequested()
    {
        if (cancelCheckHook)
            cancelCheckHook();
        return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
    }
};

namespace {

JpegSource::State& stateOf(j_common_ptr cinfo)
{
    return *static_cast<JpegSource::State*>(cinfo->client_data);
}

JpegSource::State& stateOf(j_decompress_ptr cinfo)
{
    return stateOf(reinterpret_cast<j_common_ptr>(cinfo));
}

// A fatal error must not unwind through libjpeg's C frames as a C++ exception, so it jumps back
// to the setjmp in runPass; the exception is thrown once libjpeg's state is destroyed.
[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    std::longjmp(stateOf(cinfo).jump, 1);
}

// Warnings (data cut short, damaged entropy data) end nothing: what could be decoded is shown.
// They are counted for the readers that want only sound files.
void countWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++stateOf(cinfo).warnings;
}
void ignoreOutput(j_common_ptr)
{
}

// libjpeg calls this for every row of blocks it takes in while it gathers the scans of a
// progressive file, and for every batch of output rows: the points where a read that is no
// longer wanted can stop. Leaving by longjmp is what an error does from the same places.
void progressMonitor(j_common_ptr cinfo)
{
    JpegSource::State& s = stateOf(cinfo);
    if (s.cancelRequested())
        std::longjmp(s.jump, kCancelJump);
}

void initSource(j_decompress_ptr)
{
}

void termSource(j_decompress_ptr)
{
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    JpegSource::State& s = stateOf(cinfo);
    if (s.offset > 0 && s.cancelRequested())
        std::longjmp(s.jump, kCancelJump);
    // The file is taken as long as it was measured: one that grows while it is read adds nothing.
    const std::size_t left = s.offset < s.size ? static_cast<std::size_t>(s.size - s.offset) : 0;
    long long n = 0;
    const JOCTET* bytes = nullptr;
    if (s.memory != nullptr) {
        n = static_cast<long long>(left);
        bytes = s.memory + s.offset;
    } else {
        n = readAt(s.fd, s.window.bytes.get(), std::min(left, s.window.capacity), s.offset);
        bytes = s.window.bytes.get();
    }
    if (n < 0) {
        s.readFailed = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (n == 0) {
        // The data ends early: an end marker lets libjpeg finish with what it has.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        s.source.next_input_byte = kEndOfImage;
        s.source.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    s.offset += n;
    s.source.next_input_byte = bytes;
    s.source.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

// Skipped data (a long Exif segment, say) is never read.
void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    JpegSource::State& s = stateOf(cinfo);
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= s.source.bytes_in_buffer) {
        s.source.next_input_byte += skip;
        s.source.bytes_in_buffer -= skip;
        return;
    }
    s.offset = std::min<std::int64_t>(
        s.size, s.offset + static_cast<std::int64_t>(skip - s.source.bytes_in_buffer));
    s.source.next_input_byte = nullptr;
    s.source.bytes_in_buffer = 0;
}

// No object with a destructor lives in this frame between setjmp and a longjmp.
JpegSource::Outcome runPass(JpegSource::State& s)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    const int jumped = setjmp(s.jump);
    if (jumped != 0)
        return jumped == kCancelJump ? JpegSource::Outcome::Cancelled : JpegSource::Outcome::Failed;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kLibjpegMemoryLimit;
    cinfo.progress = &s.progress;
    cinfo.src = &s.source;
    return s.pass->run(cinfo, *s.owner);
}

bool startsAsJpeg(const unsigned char* bytes, long long size)
{
    return size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

} // namespace

JpegSource::JpegSource()
    : state_(std::make_unique<State>())
{
    state_->owner = this;
}

JpegSource::~JpegSource() = default;

void JpegSource::setCancelCheckHook(std::function<void()> hook)
{
    state_->cancelCheckHook = std::move(hook);
}

int JpegSource::warnings() const
{
    return state_->warnings;
}

bool JpegSource::cancelRequested()
{
    return state_->cancelRequested();
}

JpegSource::Pass& JpegSource::passOf(jpeg_decompress_struct* cinfo)
{
    return *stateOf(cinfo).pass;
}

bool JpegSource::readFile(const std::string& path, Pass& pass, const std::atomic<bool>* cancelled)
{
    State& s = *state_;
    s.cancelled = cancelled;
    if (s.cancelRequested()) {
        s.cancelled = nullptr;
        return false;
    }
    s.cancelled = nullptr;

    const RegularFile file = openPhotoFile(path);
    // The signature is read on its own first, so that a large file of another kind is not read
    // only to be refused.
    unsigned char signature[2] = {};
    const long long got = readAt(file.fd.get(), signature, sizeof signature, 0);
    if (got < 0)
        throw AppError(formatMessage(kPhotoCannotOpen, path));
    if (!startsAsJpeg(signature, got))
        throw AppError(kPhotoWrongFormat);

    // At least two bytes, for the end marker put in when the data runs out.
    const std::size_t wanted
        = std::clamp<std::size_t>(static_cast<std::size_t>(file.size), 2, kMaxReadWindowBytes);
    struct Loan {
        State& s;
        ~Loan()
        {
            windowPool().give(std::move(s.window));
            s.window = {};
            s.fd = -1;
        }
    } loan { s };
    s.window = windowPool().take(wanted);
    if (wanted > s.window.capacity) {
        s.window = {};
        s.window.bytes.reset(new JOCTET[wanted]);
        s.window.capacity = wanted;
    }
    s.fd = file.fd.get();
    s.memory = nullptr;
    s.size = file.size;
    s.cancelled = cancelled;
    return read(pass, path);
}

bool JpegSource::readBytes(const unsigned char* data, std::size_t size, Pass& pass, const std::atomic<bool>* cancelled)
{
    State& s = *state_;
    s.cancelled = cancelled;
    const bool stop = s.cancelRequested();
    s.cancelled = nullptr;
    if (stop)
        return false;
    if (data == nullptr || !startsAsJpeg(data, static_cast<long long>(size)))
        throw AppError(kPhotoWrongFormat);
    s.fd = -1;
    s.memory = data;
    s.size = static_cast<std::int64_t>(size);
    s.cancelled = cancelled;
    return read(pass, {});
}

namespace {

// What every source holds of the shared bound on coefficient buffers.
struct DecodeMemoryShare {
    std::mutex mutex;
    std::condition_variable released;
    long long bound = 0;
    long long held = 0;
};

DecodeMemoryShare& decodeMemoryShare()
{
    static DecodeMemoryShare share;
    return share;
}

void releaseDecodeMemory(long long bytes)
{
    if (bytes <= 0)
        return;
    DecodeMemoryShare& share = decodeMemoryShare();
    {
        const std::lock_guard<std::mutex> lock(share.mutex);
        share.held -= bytes;
    }
    share.released.notify_all();
}

} // namespace

void JpegSource::setSharedDecodeMemoryBound(long long bytes)
{
    DecodeMemoryShare& share = decodeMemoryShare();
    {
        const std::lock_guard<std::mutex> lock(share.mutex);
        share.bound = std::max(0LL, bytes);
    }
    share.released.notify_all();
}

bool JpegSource::holdDecodeMemory(long long bytes)
{
    State& s = *state_;
    if (bytes <= 0)
        return true;
    DecodeMemoryShare& share = decodeMemoryShare();
    std::unique_lock<std::mutex> lock(share.mutex);
    // Waits are looked at every few tens of milliseconds, for a cancel that nobody signals here.
    while (s.cancelCheckHook && share.bound > 0 && share.held > 0 && share.held + bytes > share.bound) {
        lock.unlock();
        if (s.cancelRequested())
            return false;
        lock.lock();
        share.released.wait_for(lock, std::chrono::milliseconds(20));
    }
    share.held += bytes;
    s.heldDecodeMemory += bytes;
    return true;
}

bool JpegSource::read(Pass& pass, const std::string& path)
{
    State& s = *state_;
    s.offset = 0;
    s.readFailed = false;
    s.warnings = 0;
    s.cinfo = jpeg_decompress_struct {};
    s.cinfo.err = jpeg_std_error(&s.errorManager);
    s.errorManager.error_exit = errorExit;
    s.errorManager.emit_message = countWarning;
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
    s.pass = &pass;

    // Frees everything libjpeg holds for this file, coefficient buffers included; safe after an
    // error at any point, even inside jpeg_create_decompress.
    const auto finish = [&s] {
        jpeg_destroy_decompress(&s.cinfo);
        releaseDecodeMemory(s.heldDecodeMemory);
        s.heldDecodeMemory = 0;
        s.pass = nullptr;
        s.cancelled = nullptr;
        s.memory = nullptr;
    };
    Outcome outcome = Outcome::Failed;
    try {
        outcome = runPass(s);
    } catch (...) {
        // Thrown by the pass itself (out of memory, say), never through libjpeg's frames.
        finish();
        throw;
    }
    finish();

    switch (outcome) {
    case Outcome::Done:
        return true;
    case Outcome::Cancelled:
        return false;
    case Outcome::Failed:
        break;
    }
    if (s.readFailed)
        throw AppError(formatMessage(kPhotoCannotOpen, path));
    throw AppError(kPhotoBroken);
}

long long jpegCoefficientBytes(const jpeg_decompress_struct& cinfo)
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

} // namespace pelamira
