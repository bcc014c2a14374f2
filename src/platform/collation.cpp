#include "platform/collation.h"

#include <unicode/ucol.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace pelamira {

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// ICU's own default locale is read from the environment once per process and follows
// LC_MESSAGES; the order of names is a matter of LC_COLLATE, and tests switch locales, so the
// locale is taken from the environment here with the POSIX precedence.
std::string collationLocaleFromEnvironment()
{
    const char* value = nullptr;
    for (const char* variable : { "LC_ALL", "LC_COLLATE", "LANG" }) {
        const char* candidate = std::getenv(variable);
        if (candidate && *candidate) {
            value = candidate;
            break;
        }
    }
    if (!value)
        return {};
    std::string id(value);
    // "zh_TW.UTF-8@modifier": the code set and modifier say nothing about collation here.
    const auto cut = id.find_first_of(".@");
    if (cut != std::string::npos)
        id.resize(cut);
    // ICU would make C/POSIX into en_US_POSIX, which orders capitals before all small letters
    // even at secondary strength; the root collation is the case-insensitive neutral order.
    if (id.empty() || id == "C" || id == "POSIX")
        return {};
    return id;
}

CollatorPtr openCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale = collationLocaleFromEnvironment();
    CollatorPtr collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status) || !collator) {
        // An unusable locale name must not leave the program without an order.
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
        if (U_FAILURE(status) || !collator)
            throw std::runtime_error("ICU root collation unavailable");
    }
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, UCOL_OFF, &status);
    return collator;
}

// Any thread may ask for the collator first, so it is made under a lock and published atomically.
// A collator replaced for another locale stays open to the end: a thread may still be using it.
struct Collators {
    std::mutex mutex;
    std::atomic<UCollator*> current { nullptr };
    std::vector<CollatorPtr> opened;

    UCollator* install(CollatorPtr collator)
    {
        UCollator* raw = collator.get();
        opened.push_back(std::move(collator));
        current.store(raw, std::memory_order_release);
        return raw;
    }
};

Collators& collators()
{
    static Collators instance;
    return instance;
}

UCollator* collator()
{
    Collators& all = collators();
    if (UCollator* ready = all.current.load(std::memory_order_acquire))
        return ready;
    std::lock_guard lock(all.mutex);
    if (UCollator* ready = all.current.load(std::memory_order_relaxed))
        return ready;
    return all.install(openCollator());
}

// UTF-8 decoded to UTF-16 for the collator. Each ill-formed sequence (a maximal subpart, the
// way ICU counts them) becomes one U+FFFD, and its bytes are kept in `invalid`: two names that
// differ only in their broken bytes must not look like the same name.
struct DecodedText {
    std::u16string utf16;
    std::string invalid;
};

void decodeUtf8(std::string_view text, DecodedText& out)
{
    out.utf16.clear();
    out.invalid.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.utf16.push_back(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        }
        std::size_t end = i + 1;
        bool wellFormed = length > 0;
        for (int k = 1; wellFormed && k < length; ++k, ++end) {
            if (end >= size) {
                wellFormed = false;
                break;
            }
            const unsigned char next = bytes[end];
            const unsigned char from = k == 1 ? low : 0x80;
            const unsigned char to = k == 1 ? high : 0xBF;
            if (next < from || next > to) {
                wellFormed = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (!wellFormed) {
            out.utf16.push_back(u'\uFFFD');
            out.invalid.append(text.substr(i, end - i));
        } else if (code >= 0x10000) {
            code -= 0x10000;
            out.utf16.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.utf16.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.utf16.push_back(static_cast<char16_t>(code));
        }
        i = end;
    }
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

int Collation::compare(std::string_view a, std::string_view b)
{
    thread_local DecodedText left;
    thread_local DecodedText right;
    decodeUtf8(a, left);
    decodeUtf8(b, right);
    const UCollationResult result = ucol_strcoll(collator(),
        reinterpret_cast<const UChar*>(left.utf16.data()), static_cast<int32_t>(left.utf16.size()),
        reinterpret_cast<const UChar*>(right.utf16.data()), static_cast<int32_t>(right.utf16.size()));
    if (result != UCOL_EQUAL)
        return result == UCOL_LESS ? -1 : 1;
    // Equal to the collator: only the broken bytes, if any, can still tell the texts apart
    // (an intact text sorts before a broken one).
    return sign(left.invalid.compare(right.invalid));
}

std::string Collation::sortKey(std::string_view text)
{
    std::string key;
    sortKey(text, key);
    return key;
}

void Collation::sortKey(std::string_view text, std::string& key)
{
    thread_local DecodedText decoded;
    decodeUtf8(text, decoded);
    const auto* units = reinterpret_cast<const UChar*>(decoded.utf16.data());
    const auto length = static_cast<int32_t>(decoded.utf16.size());

    // Keys are short; a buffer on the stack spares the heap for each lookup.
    uint8_t buffer[256];
    int32_t needed = ucol_getSortKey(collator(), units, length, buffer, sizeof buffer);
    if (needed <= 0)
        throw std::bad_alloc();
    if (static_cast<std::size_t>(needed) <= sizeof buffer) {
        key.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(needed));
    } else {
        key.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(collator(), units, length, reinterpret_cast<uint8_t*>(key.data()),
            static_cast<int32_t>(key.size()));
        key.resize(static_cast<std::size_t>(needed));
    }
    // The collator's key ends with its single zero byte and holds no other, so the broken bytes
    // appended after it order only texts with the same collator key: the tie-break of compare().
    key += decoded.invalid;
}

void Collation::resetForLocale()
{
    Collators& all = collators();
    std::lock_guard lock(all.mutex);
    all.install(openCollator());
}

} // namespace pelamira
