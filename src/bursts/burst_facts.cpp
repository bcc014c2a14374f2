/*
 * Keeps what was measured of each photo in a folder and turns it into lines of text and back.
 * Facts count only while the file's stamp is unchanged: find() passes over outdated ones, and
 * forFile() empties them before the caller fills them in. What render() writes, parse() reads, and
 * a single malformed line refuses the whole text, so a caller gets all the facts or none.
 */
#include "bursts/burst_facts.h"

#include "platform/line_escape.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace pelamira {

namespace {

// The version counts the ways of measuring too: facts found by an earlier sharpness measure or
// hash must not be compared with new ones, so a change of either raises it.
const char kHeader[] = "pelamira bursts 2";

// The whole text must be the number: "12x", an empty field and a value too large for the type all
// fail. The base does not apply to floating point.
template <typename Number> bool parseNumber(std::string_view text, Number& value, int base = 10)
{
    if (text.empty())
        return false;
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>)
        result = std::from_chars(text.data(), text.data() + text.size(), value);
    else
        result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Without a precision, to_chars gives the shortest text that reads back as the same double. The
// buffer holds any 64-bit integer in base 10 or 16, so the error code is not looked at.
template <typename Number> std::string numberText(Number value, int base = 10)
{
    char text[64];
    std::to_chars_result result;
    if constexpr (std::is_floating_point_v<Number>)
        result = std::to_chars(text, text + sizeof text, value);
    else
        result = std::to_chars(text, text + sizeof text, value, base);
    return std::string(text, result.ptr);
}

// The next field up to a space; the rest after it.
std::string_view nextField(std::string_view& rest)
{
    const std::size_t space = rest.find(' ');
    const std::string_view field = rest.substr(0, space);
    // Two spaces in a row give an empty field, which parseNumber() refuses.
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return field;
}

// "size seconds nanoseconds time hash sharpness name": time "?" when the header was not read yet
// and "-" when it holds none; hash (hexadecimal) and sharpness "-" when unknown.
std::string photoLine(const std::string& name, const PhotoFacts& f)
{
    std::string line = numberText(f.stamp.size);
    for (const std::string& field :
        { numberText(f.stamp.modifiedSeconds), numberText(f.stamp.modifiedNanoseconds),
            !f.headerRead       ? std::string("?")
                : f.captureTime ? numberText(*f.captureTime)
                                : std::string("-"),
            f.hash ? numberText(*f.hash, 16) : std::string("-"),
            f.sharpness ? numberText(*f.sharpness) : std::string("-"), escapeLine(name) }) {
        line += ' ';
        line += field;
    }
    return line;
}

// Each nextField() moves `rest` on, so the fields must be read in the order photoLine() writes
// them. A "-" leaves its optional untouched; `f` must therefore come in fresh.
bool parsePhotoLine(std::string_view rest, std::string& name, PhotoFacts& f)
{
    if (!parseNumber(nextField(rest), f.stamp.size) || !parseNumber(nextField(rest), f.stamp.modifiedSeconds)
        || !parseNumber(nextField(rest), f.stamp.modifiedNanoseconds))
        return false;
    const std::string_view time = nextField(rest);
    f.headerRead = time != "?";
    if (f.headerRead && time != "-") {
        std::int64_t value = 0;
        if (!parseNumber(time, value))
            return false;
        f.captureTime = value;
    }
    const std::string_view hash = nextField(rest);
    if (hash != "-") {
        std::uint64_t value = 0;
        if (!parseNumber(hash, value, 16))
            return false;
        f.hash = value;
    }
    const std::string_view sharpness = nextField(rest);
    if (sharpness != "-") {
        double value = 0;
        if (!parseNumber(sharpness, value))
            return false;
        f.sharpness = value;
    }
    // All that remains is the name, spaces included, which is why it stands last in the line.
    auto unescaped = unescapeLine(rest);
    if (!unescaped || unescaped->empty())
        return false;
    name = std::move(*unescaped);
    return true;
}

} // namespace

BurstFacts::BurstFacts(std::string folder)
    : folder_(std::move(folder))
{
}

// Null means either an unknown name or a file changed since. The pointer leads into photos_ and
// must not be used after keepOnly() drops the entry.
const PhotoFacts* BurstFacts::find(const std::string& name, const FileStamp& stamp) const
{
    const auto it = photos_.find(name);
    return it != photos_.end() && it->second.stamp == stamp ? &it->second : nullptr;
}

PhotoFacts& BurstFacts::forFile(const std::string& name, const FileStamp& stamp)
{
    PhotoFacts& facts = photos_[name];
    // With an equal stamp the facts stay, so the hash and the sharpness can be filled in by
    // separate calls.
    if (!(facts.stamp == stamp)) {
        facts = PhotoFacts {};
        facts.stamp = stamp;
    }
    // The caller fills it in now.
    modified_ = true;
    return facts;
}

void BurstFacts::keepOnly(const std::vector<std::string>& names)
{
    const std::set<std::string> kept(names.begin(), names.end());
    const std::size_t before = photos_.size();
    std::erase_if(photos_, [&kept](const auto& entry) { return !kept.contains(entry.first); });
    // Only ever raised here: a call that drops nothing keeps an earlier change marked.
    modified_ = modified_ || photos_.size() != before;
}

std::string BurstFacts::render() const
{
    std::string text = kHeader;
    text += "\nfolder ";
    text += escapeLine(folder_);
    text += '\n';
    for (const auto& [name, facts] : photos_) {
        text += "photo ";
        text += photoLine(name, facts);
        text += '\n';
    }
    return text;
}

std::optional<BurstFacts> BurstFacts::parse(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt; // cut short: the last line has no end
        lines.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    // An empty text has no lines and is refused here, as is one with another version in its
    // header.
    if (lines.size() < 2 || lines[0] != kHeader || !lines[1].starts_with("folder "))
        return std::nullopt;
    auto folder = unescapeLine(lines[1].substr(7));
    if (!folder)
        return std::nullopt;
    BurstFacts facts(std::move(*folder));
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (!lines[i].starts_with("photo "))
            return std::nullopt;
        std::string name;
        PhotoFacts photo;
        if (!parsePhotoLine(lines[i].substr(6), name, photo))
            return std::nullopt;
        // Stored directly and not through forFile(), so reading does not mark the facts as
        // modified. Of two lines with the same name the later one stays.
        facts.photos_[name] = photo;
    }
    return facts;
}

} // namespace pelamira
