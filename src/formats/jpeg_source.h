#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// libjpeg's decompressor, declared here so that jpeglib.h (and whether its internals are wanted)
// stays with the readers that use it.
struct jpeg_decompress_struct;

namespace pelamira {

// A JPEG handed to libjpeg, a file or bytes held in memory (a preview embedded in another file),
// with everything around a decode that does not depend on what is decoded: the opening checks,
// the bounded reading, libjpeg's error, progress and source callbacks, and cancelling.
//
// Each read gets libjpeg state of its own, made afresh and destroyed at the end on every path, so
// nothing of one file (its tables above all) can stand in for what a later file lacks. A file is
// fed to libjpeg through a read window of at most kMaxReadWindowBytes (larger files are read piece
// by piece, skipped data is never read); the windows are lent from one pool to every source, so
// the program keeps as many as files are read at once. A window of a mebibyte keeps a photo's
// pieces warm in the cache while libjpeg takes them in, and a window's memory small: a window as
// large as the photo had each decoding thread's first photo fault in and zero its whole file. A
// file that grows while it is read is taken as long as it was when opened; one that ends early
// ends in an end-of-image marker, so that libjpeg finishes with what it has. libjpeg's warnings are ignored; its memory is limited a
// little above kMaxCoefficientBytes, which each pass weighs first on the header alone.
//
// One source serves one thread.
class JpegSource {
public:
    static constexpr long long kMaxCoefficientBytes = 384LL << 20;
    static constexpr std::size_t kMaxReadWindowBytes = std::size_t(1) << 20;

    enum class Outcome { Done, Failed, Cancelled };

    // What is done with the JPEG once libjpeg's decompressor is made and fed: reading its header
    // and decoding. libjpeg leaves a pass by a jump (a fatal error, a cancel seen in its
    // progress or while reading): no object with a destructor may live in the frame of run(), and
    // whatever must be cleaned belongs to the pass and is cleaned by its owner after the read.
    class Pass {
    public:
        virtual Outcome run(jpeg_decompress_struct& cinfo, JpegSource& source) = 0;

    protected:
        ~Pass() = default;
    };

    JpegSource();
    ~JpegSource();
    JpegSource(const JpegSource&) = delete;
    JpegSource& operator=(const JpegSource&) = delete;

    // Runs the pass over the file. Returns true when the pass is done; false when `cancelled` is
    // seen set: before the file is opened, between pieces of the file, from libjpeg's progress
    // (each row of a scan taken in, each batch of output rows) or where the pass looks itself.
    // Throws AppError with "File "%s" does not exist", "Unable to open file "%s"" (also for what
    // is no regular file, and for a read error), "Wrong image format" (first two bytes not
    // FF D8) or "JPEG error" (a fatal decoder error, or a pass that failed).
    bool readFile(const std::string& path, Pass& pass, const std::atomic<bool>* cancelled = nullptr);
    // The same over `size` bytes at `data`, which stay untouched and alive while the pass runs.
    bool readBytes(const unsigned char* data, std::size_t size, Pass& pass, const std::atomic<bool>* cancelled = nullptr);

    // libjpeg's warnings during the last read (data cut short, damaged entropy data): they end
    // no read, and a reader that wants only sound files looks here.
    int warnings() const;

    // Whether the read's cancel flag is set, for a pass between its own steps. Calls the hook first.
    bool cancelRequested();
    // Called each time a read looks at its cancel flag, just before it looks: a test sets the flag
    // from here to cancel at a chosen point; a decoding thread pauses here while more urgent work
    // runs. Not to be changed while a read runs.
    void setCancelCheckHook(std::function<void()> hook);

    // The pass running on the decompressor, for callbacks a pass gives libjpeg itself.
    static Pass& passOf(jpeg_decompress_struct* cinfo);

    // What the reads of the program's sources hold at once of memory of their own while they
    // decode a file of several scans (all its coefficients, and the picture it is decoded into,
    // until the read ends and the picture goes to its owner) stays within `bytes`: as many
    // decoding threads as cores would otherwise multiply the largest photos' buffers, which the
    // pictures' budget cannot see. 0, the default: no bound.
    static void setSharedDecodeMemoryBound(long long bytes);
    // From a pass, once the header is read and before libjpeg allocates the coefficients: holds
    // `bytes` of the bound until this read ends. A source whose reads give way to more urgent work
    // (one with a cancel check hook, which pauses there) gives way here too: it waits until the
    // bytes fit beside what the others hold (one alone may always go on). One without (the urgent
    // work itself) takes them at once, so that a wait never waits on a read that is paused for it.
    // False when the read is cancelled while it waits.
    bool holdDecodeMemory(long long bytes);

    // libjpeg's state and the read's, kept in the source file with libjpeg's callbacks.
    struct State;

private:
    bool read(Pass& pass, const std::string& path);
    std::unique_ptr<State> state_;
};

// What libjpeg allocates to keep every coefficient of the file whose header it has read (a file of
// several scans keeps them all until its last scan), each component rounded up to whole MCUs.
long long jpegCoefficientBytes(const jpeg_decompress_struct& cinfo);

} // namespace pelamira
