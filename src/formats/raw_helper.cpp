/*
 * Carries raw-file requests between the program and its helper process over a pair of byte
 * streams. A request is a verb byte, a 32-bit path length and the path; an answer is a status
 * byte, followed only for kOk by a length-prefixed block of fields and a length-prefixed payload.
 * serveRawRequests answers in a loop with a RawReader, while RawHelperClient sends through ask and
 * then decodes the fields. Writer and Reader carry no field names or types, so both sides must
 * handle the same fields in the same order. A failed exchange leaves the stream at an unknown
 * position, so the client then drops the child.
 */
#include "formats/raw_helper.h"

#include "formats/photo_file.h"
#include "platform/app_error.h"
#include "platform/child_process.h"
#include "platform/files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pelamira {

namespace {

constexpr char kReadPicture = 'P';
constexpr char kReadFacts = 'F';
constexpr std::uint32_t kMaxPathBytes = 64 * 1024;
// Checked before the buffer is sized, so a nonsense length cannot cause a huge allocation.
constexpr std::uint32_t kMaxMetaBytes = 64 * 1024;
// A half-size decode of the largest sensor allowed, or the largest preview, and no more.
constexpr std::uint64_t kMaxPayloadBytes = std::max<std::uint64_t>(
    RawReader::kMaxPreviewBytes, static_cast<std::uint64_t>(RawReader::kMaxSensorPixels) / 4 * 3);
// How long a helper may stay silent: a half-size decode of a very large raw file takes seconds.
constexpr int kQuietPictureMs = 60 * 1000;
constexpr int kQuietFactsMs = 20 * 1000;

// Travels as a single byte. ask takes kNone as the highest valid value, so a status added above it
// would be refused until that check changes.
enum Status : unsigned char { kOk = 0, kNotFound = 1, kCannotOpen = 2, kWrongFormat = 3, kBroken = 4, kNone = 5 };

// The fields of an answer, in a fixed order, in this machine's own byte order (both ends are
// this program).
class Writer {
public:
    // Copies the value's memory as it is, so T must be trivially copyable and hold no pointers.
    template <typename T> void put(const T& value)
    {
        const auto* bytes = reinterpret_cast<const char*>(&value);
        out_.append(bytes, sizeof value);
    }
    // The value's bytes follow even when it is absent, so the field has a fixed size: an optional
    // double takes 9 bytes either way.
    template <typename T> void putOptional(const std::optional<T>& value)
    {
        put<unsigned char>(value ? 1 : 0);
        put<T>(value ? *value : T {});
    }
    void putText(const std::string& text)
    {
        put<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
    }
    const std::string& bytes() const { return out_; }

private:
    std::string out_;
};

class Reader {
public:
    // Keeps a view, not a copy: the string read from must outlive the Reader.
    explicit Reader(std::string_view in)
        : in_(in)
    {
    }
    template <typename T> T take()
    {
        T value {};
        // Too few bytes yield a zero value and mark the whole read as failed. Callers can
        // therefore take all fields in a row and ask ok() once at the end.
        if (in_.size() < sizeof value) {
            ok_ = false;
            return value;
        }
        // Copied rather than cast, because fields lie unpadded and may be misaligned for T.
        std::memcpy(&value, in_.data(), sizeof value);
        in_.remove_prefix(sizeof value);
        return value;
    }
    template <typename T> std::optional<T> takeOptional()
    {
        const bool present = take<unsigned char>() != 0;
        const T value = take<T>();
        return present ? std::optional(value) : std::nullopt;
    }
    std::string takeText()
    {
        const auto size = take<std::uint32_t>();
        // The length is compared with what is left before anything is allocated or cut off.
        if (!ok_ || size > in_.size()) {
            ok_ = false;
            return {};
        }
        std::string text(in_.substr(0, size));
        in_.remove_prefix(size);
        return text;
    }
    // Meaningful only after the last take: bytes left over count as a failure just as missing ones
    // do.
    bool ok() const { return ok_ && in_.empty(); }

private:
    std::string_view in_;
    bool ok_ = true;
};

// The order and the types must match takeShooting exactly; a change here needs the same change
// there.
void putShooting(Writer& w, const ShootingData& s)
{
    w.putOptional(s.taken);
    w.putText(s.make);
    w.putText(s.model);
    w.putText(s.lens);
    w.putOptional(s.focalLength);
    w.putOptional(s.focalLength35);
    w.putOptional(s.fNumber);
    w.putOptional(s.exposureTime);
    w.putOptional(s.iso);
    w.putOptional(s.exposureBias);
    // As a byte: a bool's storage takes only 0 and 1, which the other side cannot assume.
    w.putOptional(s.flashFired ? std::optional<unsigned char>(*s.flashFired ? 1 : 0) : std::nullopt);
}

// What came from the helper, made as safe to show as a file's own fields are.
ShootingData takeShooting(Reader& r)
{
    ShootingData s;
    s.taken = r.takeOptional<std::int64_t>();
    s.make = cleanField(r.takeText());
    s.model = cleanField(r.takeText());
    s.lens = cleanField(r.takeText());
    // The plausibility checks refuse what is not finite.
    const auto focal = r.takeOptional<double>();
    s.focalLength = focal ? plausibleFocalLength(*focal) : std::nullopt;
    const auto focal35 = r.takeOptional<int>();
    // The check serves only as a yes or no here, so the integer itself is kept.
    s.focalLength35 = focal35 && plausibleFocalLength(*focal35) ? focal35 : std::nullopt;
    const auto f = r.takeOptional<double>();
    s.fNumber = f ? plausibleFNumber(*f) : std::nullopt;
    const auto t = r.takeOptional<double>();
    s.exposureTime = t ? plausibleExposureTime(*t) : std::nullopt;
    const auto iso = r.takeOptional<int>();
    s.iso = iso ? plausibleIso(*iso) : std::nullopt;
    const auto bias = r.takeOptional<double>();
    s.exposureBias = bias ? plausibleBias(*bias) : std::nullopt;
    const auto flash = r.takeOptional<unsigned char>();
    s.flashFired = flash ? std::optional<bool>(*flash != 0) : std::nullopt;
    return s;
}

int clampedOrientation(int orientation)
{
    // Anything outside the Exif range becomes 1, upright as stored: 0 and 9 both give 1, 8 stays
    // 8.
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// --- the helper's side ----------------------------------------------------------------------

bool readExactly(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the stream ended, so a value cut off in the middle fails like a read error.
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Recognises the reason by comparing the message text, so it depends on the error having been
// built from the same constants and the same path. Any other text counts as a broken photo.
Status statusOf(const AppError& error, const std::string& path)
{
    const std::string text = error.what();
    if (text == formatMessage(kPhotoNotFound, path))
        return kNotFound;
    if (text == formatMessage(kPhotoCannotOpen, path))
        return kCannotOpen;
    if (text == kPhotoWrongFormat)
        return kWrongFormat;
    return kBroken;
}

bool answer(int out, Status status, const std::string& meta = {}, const void* payload = nullptr,
    std::uint64_t payloadSize = 0)
{
    const auto metaSize = static_cast<std::uint32_t>(meta.size());
    // The chain stops at the first failed write. Anything but kOk ends after the status byte, and
    // ask expects no lengths then.
    return writeAll(out, &status, 1)
        && (status != kOk
            || (writeAll(out, &metaSize, sizeof metaSize) && writeAll(out, meta.data(), meta.size())
                && writeAll(out, &payloadSize, sizeof payloadSize)
                && writeAll(out, payload, payloadSize)));
}

} // namespace

// Returns 0 when no further verb can be read, and 1 for a truncated request, an overlong path, an
// unknown verb or an answer that could not be written. A photo that cannot be read is only
// answered with its status, and the loop goes on.
int serveRawRequests(int in, int out)
{
    // Reads in this process as long as readInHelper was not called in it; otherwise it would go
    // through a helper of its own.
    RawReader reader;
    for (;;) {
        char verb = 0;
        std::uint32_t size = 0;
        if (!readExactly(in, &verb, 1))
            return 0;
        if (!readExactly(in, &size, sizeof size) || size > kMaxPathBytes)
            return 1;
        std::string path(size, '\0');
        if (!readExactly(in, path.data(), size))
            return 1;
        bool sent = false;
        if (verb == kReadPicture) {
            try {
                RawPicture picture;
                reader.read(path, picture);
                Writer w;
                w.put<int>(picture.kind == RawPicture::Kind::Rgb ? 1 : 0);
                w.put<int>(picture.width);
                w.put<int>(picture.height);
                w.put<int>(picture.orientation);
                w.put<unsigned char>(picture.developed ? 1 : 0);
                w.putOptional(picture.captureTime);
                putShooting(w, picture.shooting);
                sent = answer(out, kOk, w.bytes(), picture.bytes.data(), picture.bytes.size());
            } catch (const AppError& error) {
                sent = answer(out, statusOf(error, path));
            } catch (const std::bad_alloc&) {
                sent = answer(out, kBroken);
            }
        } else if (verb == kReadFacts) {
            const std::optional<RawFacts> facts = reader.facts(path);
            if (facts) {
                Writer w;
                w.put<int>(facts->orientation);
                w.putOptional(facts->captureTime);
                sent = answer(out, kOk, w.bytes());
            } else {
                sent = answer(out, kNone);
            }
        } else {
            return 1;
        }
        // A partly written answer cannot be resumed, so no further request is served on this
        // stream.
        if (!sent)
            return 1;
    }
}

// --- the program's side ---------------------------------------------------------------------

RawHelperClient::RawHelperClient(std::string program)
    : program_(std::move(program))
{
}

// Defined here because the unique_ptr needs the complete ChildProcess, which the header only
// declares.
RawHelperClient::~RawHelperClient() = default;

int RawHelperClient::helperPid() const
{
    return child_ ? static_cast<int>(child_->pid()) : -1;
}

bool RawHelperClient::ensureStarted()
{
    // A failed start leaves child_ null, so the next request tries again.
    if (!child_)
        child_ = ChildProcess::start(program_);
    return child_ != nullptr;
}

namespace {

// Answered says only that a whole answer arrived; status then tells whether the photo was read.
// The meta and payload are filled for kOk alone.
struct Exchange {
    enum class Result { Answered, Failed, Cancelled };
    Result result = Result::Failed;
    Status status = kBroken;
    std::string meta;
    std::vector<unsigned char> payload;
};

// Sends one request and collects its whole answer. For the path "a.nef" the request has 1 + 4 + 5
// = 10 bytes. After any result but Answered the caller must drop the child, since leftover bytes
// would be taken for the next answer.
Exchange ask(ChildProcess& child, char verb, const std::string& path, const std::atomic<bool>* cancelled,
    int quietMs)
{
    Exchange exchange;
    std::string request(1, verb);
    const auto size = static_cast<std::uint32_t>(path.size());
    request.append(reinterpret_cast<const char*>(&size), sizeof size).append(path);
    using Outcome = ChildProcess::Outcome;
    const auto failed = [&](Outcome outcome) {
        exchange.result = outcome == Outcome::Cancelled ? Exchange::Result::Cancelled : Exchange::Result::Failed;
        return exchange;
    };
    if (const Outcome sent = child.send(request.data(), request.size()); sent != Outcome::Done)
        return failed(sent);
    unsigned char status = 0;
    if (const Outcome got = child.receive(&status, 1, cancelled, quietMs); got != Outcome::Done)
        return failed(got);
    // Nonsense from the helper is passed on as Ended, which becomes Failed, not Cancelled.
    if (status > kNone)
        return failed(Outcome::Ended);
    exchange.status = static_cast<Status>(status);
    if (exchange.status == kOk) {
        std::uint32_t metaSize = 0;
        if (const Outcome got = child.receive(&metaSize, sizeof metaSize, cancelled, quietMs); got != Outcome::Done)
            return failed(got);
        if (metaSize > kMaxMetaBytes)
            return failed(Outcome::Ended);
        exchange.meta.resize(metaSize);
        if (const Outcome got = child.receive(exchange.meta.data(), metaSize, cancelled, quietMs); got != Outcome::Done)
            return failed(got);
        std::uint64_t payloadSize = 0;
        if (const Outcome got = child.receive(&payloadSize, sizeof payloadSize, cancelled, quietMs);
            got != Outcome::Done)
            return failed(got);
        // The bound works out at 150,000,000 bytes: a quarter of 200,000,000 sensor pixels at 3
        // bytes each, which exceeds the 96 MiB preview limit.
        if (payloadSize > kMaxPayloadBytes)
            return failed(Outcome::Ended);
        exchange.payload.resize(payloadSize);
        if (const Outcome got = child.receive(exchange.payload.data(), payloadSize, cancelled, quietMs);
            got != Outcome::Done)
            return failed(got);
    }
    exchange.result = Exchange::Result::Answered;
    return exchange;
}

} // namespace

// Nullopt makes RawReader::read fall back to reading in this process, so it is returned only when
// no helper could be started.
std::optional<bool> RawHelperClient::read(const std::string& path, RawPicture& picture, const std::atomic<bool>* cancelled)
{
    if (cancelled && cancelled->load())
        return false;
    if (!ensureStarted())
        return std::nullopt;
    Exchange exchange = ask(*child_, kReadPicture, path, cancelled, kQuietPictureMs);
    if (exchange.result != Exchange::Result::Answered) {
        // Killed, broken or silent: the next file gets a fresh helper.
        child_.reset();
        if (exchange.result == Exchange::Result::Cancelled)
            return false;
        // Thrown, not returned as nullopt: otherwise the file that just ended the helper would be
        // read again in this process.
        throw AppError(kPhotoBroken);
    }
    switch (exchange.status) {
    case kOk:
        break;
    case kNotFound:
        throw AppError(formatMessage(kPhotoNotFound, path));
    case kCannotOpen:
        throw AppError(formatMessage(kPhotoCannotOpen, path));
    case kWrongFormat:
        throw AppError(kPhotoWrongFormat);
    // Covers kBroken, and kNone, which is no valid reply to a picture request.
    default:
        throw AppError(kPhotoBroken);
    }
    Reader r(exchange.meta);
    RawPicture result;
    const int kind = r.take<int>();
    result.kind = kind == 1 ? RawPicture::Kind::Rgb : RawPicture::Kind::Jpeg;
    result.width = r.take<int>();
    result.height = r.take<int>();
    result.orientation = clampedOrientation(r.take<int>());
    result.developed = r.take<unsigned char>() != 0;
    result.captureTime = r.takeOptional<std::int64_t>();
    result.shooting = takeShooting(r);
    result.bytes = std::move(exchange.payload);
    // An Rgb picture must match its dimensions exactly: 6000 x 4000 needs 72,000,000 bytes. The
    // sides are checked as positive first, and widening before multiplying keeps the product from
    // overflowing an int.
    const bool sized = result.kind == RawPicture::Kind::Jpeg
        ? result.bytes.size() <= RawReader::kMaxPreviewBytes
        : result.width > 0 && result.height > 0
            && static_cast<long long>(result.width) * result.height <= RawReader::kMaxSensorPixels
            && result.bytes.size() == static_cast<std::size_t>(result.width) * result.height * 3;
    if (!r.ok() || (kind != 0 && kind != 1) || !sized || result.bytes.empty()) {
        child_.reset();
        throw AppError(kPhotoBroken);
    }
    // Assigned only after every check, so the caller's picture is unchanged on a throw or a
    // cancel.
    picture = std::move(result);
    return true;
}

std::optional<std::optional<RawFacts>> RawHelperClient::facts(const std::string& path)
{
    if (!ensureStarted())
        return std::nullopt;
    Exchange exchange = ask(*child_, kReadFacts, path, nullptr, kQuietFactsMs);
    if (exchange.result != Exchange::Result::Answered || exchange.status != kOk) {
        // A complete answer such as kNone leaves the stream in step, so that helper is kept for
        // the next file.
        if (exchange.result != Exchange::Result::Answered)
            child_.reset();
        // The outer optional is set and the inner one empty: the helper ran but has no facts, and
        // RawReader::facts does not try the file in this process.
        return std::optional<RawFacts>();
    }
    Reader r(exchange.meta);
    RawFacts facts;
    facts.orientation = clampedOrientation(r.take<int>());
    facts.captureTime = r.takeOptional<std::int64_t>();
    if (!r.ok())
        return std::optional<RawFacts>();
    return std::optional(facts);
}

} // namespace pelamira
