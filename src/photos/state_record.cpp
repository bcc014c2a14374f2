/*
 * Turns a StateRecord into text and back, and works out which photo file names the keys of a
 * selection stand for. The text holds a header, the folder, the selection file's stamp, the photos
 * in index order and a closing "end", one to a line. parse() expects the lines in the order
 * render() writes them and gives up at the first that does not fit, so a caller gets a full record
 * or nothing. Folder and names go through escapeLine() on the way out and unescapeLine() on the
 * way in.
 */
#include "photos/state_record.h"

#include "photos/select_list.h"
#include "platform/line_escape.h"
#include "platform/paths.h"

#include <charconv>

namespace pelamira {

namespace {

const char kHeader[] = "pelamira state 1";

// from_chars stops at the first character that is no part of the number, so the end check makes
// "12x" fail. A number too large for the type fails too.
template <typename Number> bool parseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "word rest": the rest after the first space.
bool splitField(std::string_view line, std::string_view word, std::string_view& rest)
{
    // The size test comes first because line[word.size()] must exist: "folder" alone fails,
    // "folder " passes with an empty rest.
    if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ')
        return false;
    rest = line.substr(word.size() + 1);
    return true;
}

template <typename Lines>
std::map<int, std::string> photosOfLines(const Lines& lines, const std::vector<std::string>& photoPaths)
{
    std::map<int, std::string> photos;
    for (const auto& line : lines) {
        const auto name = lineName(line);
        if (!name)
            continue;
        const auto index = photoKeyIndex(*name);
        // An index past the list names no photo and is skipped: with 3 photos, key index 3 is left
        // out.
        if (index && static_cast<std::size_t>(*index) < photoPaths.size())
            photos.emplace(*index, afterLastSeparator(photoPaths[static_cast<std::size_t>(*index)]));
    }
    return photos;
}

} // namespace

std::map<int, std::string> StateRecord::photosOf(
    const std::vector<std::string>& lines, const std::vector<std::string>& photoPaths)
{
    return photosOfLines(lines, photoPaths);
}

std::map<int, std::string> StateRecord::photosOf(
    const SelectLines& lines, const std::vector<std::string>& photoPaths)
{
    return photosOfLines(lines, photoPaths);
}

std::string StateRecord::render() const
{
    std::string text = kHeader;
    text += "\nfolder " + escapeLine(folder);
    text += "\nselect " + std::to_string(selectFile.size) + " " + std::to_string(selectFile.modifiedSeconds)
        + " " + std::to_string(selectFile.modifiedNanoseconds);
    for (const auto& [index, name] : photos)
        text += "\nphoto " + std::to_string(index) + " " + escapeLine(name);
    text += "\nend\n";
    return text;
}

std::optional<StateRecord> StateRecord::parse(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            return std::nullopt; // cut short: every line of a whole record ends with a break
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    // Header, folder, select and end are the least a record can have; lines[1] and lines[2] below
    // rely on this count.
    if (lines.size() < 4 || lines.front() != kHeader || lines.back() != "end")
        return std::nullopt;

    StateRecord record;
    std::string_view rest;
    if (!splitField(lines[1], "folder", rest))
        return std::nullopt;
    auto folder = unescapeLine(rest);
    if (!folder)
        return std::nullopt;
    record.folder = std::move(*folder);

    if (!splitField(lines[2], "select", rest))
        return std::nullopt;
    // For "120 1700 5" first is 3 and second is 8. A third space would land in the last part,
    // where parseNumber() refuses it.
    const auto first = rest.find(' ');
    const auto second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
    if (second == std::string_view::npos || !parseNumber(rest.substr(0, first), record.selectFile.size)
        || !parseNumber(rest.substr(first + 1, second - first - 1), record.selectFile.modifiedSeconds)
        || !parseNumber(rest.substr(second + 1), record.selectFile.modifiedNanoseconds))
        return std::nullopt;

    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        if (!splitField(lines[i], "photo", rest))
            return std::nullopt;
        const auto space = rest.find(' ');
        int index = 0;
        if (space == std::string_view::npos || !parseNumber(rest.substr(0, space), index) || index < 0)
            return std::nullopt;
        auto name = unescapeLine(rest.substr(space + 1));
        // An index that comes twice makes the whole record invalid, as render() writes an index
        // once.
        if (!name || !record.photos.emplace(index, std::move(*name)).second)
            return std::nullopt;
    }
    return record;
}

} // namespace pelamira
