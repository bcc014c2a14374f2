#include "photos/select_list.h"

#include "platform/collation.h"
#include "platform/files.h"

#include <cstdio>
#include <optional>

namespace pelamira {

namespace {

// The name of a line is the text before its first "="; a line without one has none.
std::optional<std::string_view> lineName(std::string_view line)
{
    const auto at = line.find('=');
    if (at == std::string_view::npos)
        return std::nullopt;
    return line.substr(0, at);
}

// CR LF, a lone CR and a lone LF all end a line; a break at the very end adds no empty line.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.emplace_back(text, start);
            break;
        }
        lines.emplace_back(text, start, end - start);
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

} // namespace

SelectList::Index SelectList::buildIndex(const std::vector<std::string>& lines)
{
    Index index;
    index.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = lineName(lines[i]))
            index.try_emplace(Collation::sortKey(*name), i);
    }
    return index;
}

std::string SelectList::value(std::string_view name) const
{
    const auto found = index_.find(Collation::sortKey(name));
    if (found == index_.end())
        return {};
    const std::string& line = lines_[found->second];
    return line.substr(line.find('=') + 1);
}

void SelectList::setValue(std::string_view name, std::string_view value)
{
    std::string line;
    line.reserve(name.size() + 1 + value.size());
    line.append(name).append("=").append(value);

    const std::string key = Collation::sortKey(name);
    const auto found = index_.find(key);
    if (found == index_.end()) {
        lines_.push_back(std::move(line));
        // A name that itself holds "=" gives the new line a shorter name than the one asked for;
        // the index follows the line as a scan would read it.
        try {
            if (const auto newName = lineName(lines_.back()))
                index_.try_emplace(
                    newName->size() == name.size() ? key : Collation::sortKey(*newName), lines_.size() - 1);
        } catch (...) {
            lines_.pop_back();
            throw;
        }
        return;
    }

    const std::size_t position = found->second;
    const auto newName = lineName(line);
    if (newName && newName->size() == name.size()) {
        // The caller's spelling equals the old name under the comparison: same key, same slot.
        lines_[position] = std::move(line);
        return;
    }
    // The rewritten line reads under another name (the caller's name holds "="): the first
    // line of each of the two names may have moved, so the index is made anew.
    std::vector<std::string> lines = lines_;
    lines[position] = std::move(line);
    setLines(std::move(lines));
}

int SelectList::count() const
{
    return static_cast<int>(lines_.size());
}

const std::vector<std::string>& SelectList::lines() const
{
    return lines_;
}

void SelectList::clear()
{
    lines_.clear();
    index_.clear();
}

void SelectList::setLines(std::vector<std::string> lines)
{
    Index index = buildIndex(lines);
    lines_ = std::move(lines);
    index_ = std::move(index);
}

void SelectList::loadFromFile(const std::string& path)
{
    // Read and split before anything changes, so that a failed load keeps the list.
    setLines(splitLines(readWholeFile(path)));
}

void SelectList::saveToFile(const std::string& path) const
{
    std::size_t size = 0;
    for (const auto& line : lines_)
        size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const auto& line : lines_)
        bytes.append(line).append("\r\n");
    writeFileAtomic(path, bytes);
}

std::string photoKey(int index)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d", index);
    return text;
}

std::string categoryFlags(const SelectList& list, int index)
{
    std::string flags = list.value(photoKey(index));
    return flags.empty() ? std::string("0000000000") : flags;
}

} // namespace pelamira
