/*
 * Turns bytes of uncertain encoding into UTF-8 text for display. showableText() tries strict
 * UTF-8, then strict Big5, and only then keeps the well-formed parts and marks the rest. UTF-8
 * must come first, because many of its sequences are also valid Big5: C3 A9 is one character in
 * either. utf8SequenceLength() stands apart and checks a single sequence by hand, without ICU.
 */
#include "platform/legacy_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <memory>
#include <optional>
#include <vector>

namespace pelamira {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::optional<std::string> fromBig5(std::string_view bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("Big5", &status));
    if (U_FAILURE(status))
        return std::nullopt;
    // Any byte that is not Big5 stops the conversion: a half-guessed name is worse than marks.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Big5 gives at most one UTF-16 unit per byte; the extra unit holds the terminating NUL.
    std::vector<UChar> utf16(bytes.size() + 1);
    const int32_t length = ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()),
        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The converter maps bytes outside Big5 proper (user-defined areas, 0x80, 0xFF) to private use
    // characters, which no font shows as the writer meant: that is not Big5 text.
    for (int32_t i = 0; i < length; ++i)
        if (utf16[static_cast<std::size_t>(i)] >= 0xE000 && utf16[static_cast<std::size_t>(i)] <= 0xF8FF)
            return std::nullopt;
    int32_t needed = 0;
    // This call only measures: with no room given, ICU sets the length and reports an overflow,
    // which is the expected outcome here.
    u_strToUTF8(nullptr, 0, &needed, utf16.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    // ICU functions return at once when handed a failed status, so the overflow has to be cleared
    // before the real conversion.
    status = U_ZERO_ERROR;
    std::string text(static_cast<std::size_t>(needed), '\0');
    u_strToUTF8(text.data(), needed, nullptr, utf16.data(), length, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return text;
}

std::string withReplacementMarks(std::string_view bytes)
{
    std::string text;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // Moves i past an ill-formed sequence too, so the loop always ends: "a", FF, "b" becomes
        // "a", one mark, "b".
        U8_NEXT(data, i, length, c);
        if (c < 0)
            text += "\xEF\xBF\xBD";
        else
            text.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return text;
}

} // namespace

// `at` must lie inside the text. Returns 0 for an ill-formed or cut-off sequence, so a caller
// stepping by the result must handle 0 itself.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // Refuses overlong forms (E0 80 AF gives 0x2F, below 0x800) and surrogates (ED A0 80 gives
    // 0xD800).
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isUtf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string showableText(std::string_view bytes)
{
    if (isUtf8(bytes))
        return std::string(bytes);
    if (auto big5 = fromBig5(bytes))
        return *big5;
    return withReplacementMarks(bytes);
}

} // namespace pelamira
