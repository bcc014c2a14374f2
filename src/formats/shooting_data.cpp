/*
 * Turns what a photo records about its exposure into short display texts and joins them into one
 * line. shootingLine asks one helper per part and skips those that come back empty. The helpers
 * for focal length, aperture, shutter, ISO and bias first pass the value through the matching
 * plausibility check, so a missing value and an absurd one both end as an empty string. Names of
 * camera and lens go through cleanField instead. No state is kept between calls.
 */
#include "formats/shooting_data.h"

#include "formats/civil_date.h"
#include "platform/legacy_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace pelamira {

namespace {

// One decimal at most, without a trailing ".0", whatever the program's locale (a Qt program runs
// under the user's, where printf would write "2,8").
std::string oneDecimal(double value)
{
    // The buffer suits the range-checked values the callers pass; a number too long for it in
    // fixed notation makes to_chars fail, and the result is then empty.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    if (error != std::errc())
        return {};
    // to_chars writes no terminating NUL, so the end pointer sets the length. 50 arrives here as
    // "50.0" and leaves as "50".
    std::string result(text, end);
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, ".0") == 0)
        result.resize(result.size() - 2);
    // A small negative such as -0.04 rounds to "-0.0" and is trimmed to "-0". biasText compares
    // with "0", so the sign has to go.
    if (result == "-0")
        result = "0";
    return result;
}

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}


std::string twoDigits(unsigned value)
{
    // Only the last two digits are kept (123 gives "23"), so a four-digit year must be passed in
    // two halves.
    return { static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10) };
}

// The first word of a maker's name ("NIKON" of "NIKON CORPORATION", "RICOH" of "RICOH IMAGING
// COMPANY, LTD.").
std::string_view firstWord(std::string_view make)
{
    // Without a separator the search gives npos and substr keeps the whole name. The view points
    // into the caller's text, which must outlive it.
    const std::size_t end = make.find_first_of(" ,");
    return make.substr(0, end);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // An empty prefix counts as no match. Only ASCII letters are folded below; other bytes must be
    // equal.
    if (prefix.empty() || text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

bool ShootingData::empty() const
{
    // A flash known not to have fired still counts as data, so shootingLine can be empty while
    // this returns false.
    return !taken && make.empty() && model.empty() && lens.empty() && !focalLength && !focalLength35 && !fNumber
        && !exposureTime && !iso && !exposureBias && !flashFired;
}

std::string cleanField(std::string_view text)
{
    std::string clean;
    clean.reserve(std::min(text.size(), kMaxFieldBytes));
    for (std::size_t at = 0; at < text.size();) {
        // A length of 0 is taken as an invalid byte: it is skipped alone and becomes the three
        // bytes of U+FFFD, so the text can grow and the limit must be tested on the output.
        const std::size_t length = utf8SequenceLength(text, at);
        std::string_view piece = length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(at, length);
        at += length == 0 ? 1 : length;
        const auto c = static_cast<unsigned char>(piece[0]);
        if (piece.size() == 1 && (c < 0x20 || c == 0x7F))
            piece = " ";
        // Tested before appending, so a character is never split: with 119 bytes held, a two-byte
        // character ends the loop. Trimming comes later, so leading spaces use up the limit too.
        if (clean.size() + piece.size() > kMaxFieldBytes)
            break;
        clean += piece;
    }
    std::size_t first = 0;
    while (first < clean.size() && isSpace(static_cast<unsigned char>(clean[first])))
        ++first;
    std::size_t last = clean.size();
    while (last > first && isSpace(static_cast<unsigned char>(clean[last - 1])))
        --last;
    clean = clean.substr(first, last - first);
    // "----", "-", "0": what cameras write for a lens they do not know.
    bool meaningful = false;
    for (const char c : clean) {
        const auto u = static_cast<unsigned char>(c);
        // The digit 0 does not count, so "0" and "0.0" are placeholders while "50" is kept. Any
        // non-ASCII byte counts, even those of U+FFFD.
        if (u >= 0x80 || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '1' && u <= '9'))
            meaningful = true;
    }
    return meaningful ? clean : std::string();
}

std::optional<double> plausibleFocalLength(double mm)
{
    // From half a millimetre (no lens is shorter), so that none is shown as "0 mm".
    return std::isfinite(mm) && mm >= 0.5 && mm <= 5000 ? std::optional<double>(mm) : std::nullopt;
}

std::optional<double> plausibleFNumber(double f)
{
    return std::isfinite(f) && f >= 0.5 && f <= 256 ? std::optional<double>(f) : std::nullopt;
}

std::optional<double> plausibleExposureTime(double seconds)
{
    // The lower bound also keeps the reciprocal in shutterText small: at most 1/1e-6, or 1000000.
    return std::isfinite(seconds) && seconds >= 1e-6 && seconds <= 86400 ? std::optional<double>(seconds)
                                                                         : std::nullopt;
}

std::optional<int> plausibleIso(double iso)
{
    // The range is checked before rounding, so the result always fits an int.
    if (!std::isfinite(iso) || iso < 1 || iso > 10'000'000)
        return std::nullopt;
    return static_cast<int>(std::lround(iso));
}

std::optional<double> plausibleBias(double ev)
{
    return std::isfinite(ev) && std::abs(ev) <= 20 ? std::optional<double>(ev) : std::nullopt;
}

std::string takenText(std::optional<std::int64_t> ms)
{
    if (!ms)
        return {};
    // Division truncates towards zero, so times before 1970 are rounded down by hand: -1 ms
    // becomes second -1, not 0.
    const std::int64_t seconds = *ms >= 0 ? *ms / 1000 : -((-*ms + 999) / 1000);
    // Rounded down likewise, which keeps inDay within 0 to 86399: second -1 falls on day -1 with
    // inDay 86399, shown as 23:59:59.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const auto inDay = static_cast<unsigned>(seconds - days * 86400);
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    // The text has room for exactly four year digits.
    if (year < 1 || year > 9999)
        return {};
    const auto y = static_cast<unsigned>(year);
    return twoDigits(y / 100) + twoDigits(y % 100) + "-" + twoDigits(month) + "-" + twoDigits(day) + " "
        + twoDigits(inDay / 3600) + ":" + twoDigits(inDay / 60 % 60) + ":" + twoDigits(inDay % 60);
}

std::string cameraText(std::string_view make, std::string_view model)
{
    // Cleaning comes first, so a maker of "----" turns empty and adds no word before the model.
    // Without a model the maker is shown in full, not just its first word.
    const std::string maker = cleanField(make);
    const std::string name = cleanField(model);
    if (name.empty())
        return maker;
    // Most models name their maker already ("Canon EOS R5", "NIKON D850"); the others get the
    // maker's first word ("SONY ILCE-7M3").
    const std::string_view word = firstWord(maker);
    if (word.empty() || startsWithIgnoringCase(name, word))
        return name;
    return std::string(word) + " " + name;
}

std::string focalText(std::optional<double> focalLength, std::optional<int> focalLength35)
{
    const std::optional<double> focal = focalLength ? plausibleFocalLength(*focalLength) : std::nullopt;
    const std::optional<double> equivalent
        = focalLength35 ? plausibleFocalLength(*focalLength35) : std::nullopt;
    if (!focal && !equivalent)
        return {};
    if (!focal)
        return "等效 " + oneDecimal(*equivalent) + " mm";
    // Both lengths are compared in whole millimetres: 50.2 with 50 shows only "50.2 mm", while 4.2
    // with 26 gives both.
    std::string text = oneDecimal(*focal) + " mm";
    // A full-frame camera states the focal length again: that says nothing more.
    if (equivalent && std::lround(*equivalent) != std::lround(*focal))
        text += " (等效 " + oneDecimal(*equivalent) + " mm)";
    return text;
}

std::string apertureText(std::optional<double> fNumber)
{
    const std::optional<double> f = fNumber ? plausibleFNumber(*fNumber) : std::nullopt;
    return f ? "f/" + oneDecimal(*f) : std::string();
}

std::string shutterText(std::optional<double> seconds)
{
    // 0.004 gives "1/250 s". The tiny tolerance in the limit below lets a quarter stored slightly
    // too large still read "1/4 s" rather than "0.3 s".
    const std::optional<double> t = seconds ? plausibleExposureTime(*seconds) : std::nullopt;
    if (!t)
        return {};
    // Up to a quarter of a second as cameras show it, a fraction; longer ones in seconds ("0.3 s"
    // for a third, "2 s").
    if (*t <= 0.25 * (1 + 1e-6))
        return "1/" + std::to_string(std::llround(1.0 / *t)) + " s";
    return oneDecimal(*t) + " s";
}

std::string isoText(std::optional<int> iso)
{
    const std::optional<int> value = iso ? plausibleIso(*iso) : std::nullopt;
    return value ? "ISO " + std::to_string(*value) : std::string();
}

std::string biasText(std::optional<double> ev)
{
    const std::optional<double> bias = ev ? plausibleBias(*ev) : std::nullopt;
    if (!bias)
        return {};
    // The zero test uses the rounded text, so 0.04 is dropped as well. 0.67 becomes "+0.7 EV"; a
    // negative value brings its own sign.
    const std::string text = oneDecimal(*bias);
    // No compensation is the usual case: it is not worth a place in the line.
    if (text == "0")
        return {};
    return (text[0] == '-' ? text : "+" + text) + " EV";
}

std::string shootingLine(const ShootingData& data)
{
    // The order here is the order on screen. An unknown flash state is treated like one that did
    // not fire.
    const std::vector<std::string> parts = {
        takenText(data.taken),
        cameraText(data.make, data.model),
        cleanField(data.lens),
        focalText(data.focalLength, data.focalLength35),
        apertureText(data.fNumber),
        shutterText(data.exposureTime),
        isoText(data.iso),
        biasText(data.exposureBias),
        data.flashFired.value_or(false) ? "閃光燈閃光" : "",
    };
    std::string line;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!line.empty())
            line += " · ";
        line += part;
    }
    return line;
}

} // namespace pelamira
