/*
 * Keeps a selection as lines of the form name=value and finds a name through a hash table of line
 * positions. Names are equal when their collation sort keys are equal, and of several lines with
 * one name the first counts. A lookup goes from the key to its hash, to a slot and back to the
 * line itself, so lines and table have to change together: setLines replaces both, while setValue
 * appends to both or rewrites a line in place.
 */
#include "photos/select_list.h"

#include "platform/collation.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <optional>

namespace pelamira {

std::optional<std::string_view> lineName(std::string_view line)
{
    // The first "=" ends the name: "A=b=c" is named "A", and "=x" has an empty name, which is not
    // the same as having none.
    const auto at = line.find('=');
    if (at == std::string_view::npos)
        return std::nullopt;
    return line.substr(0, at);
}

std::vector<std::string> selectFileLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // "\r\n", "\r" and "\n" each end one line, so "a\r\n\r\nb" gives "a", "" and "b". A break
        // at the very end of the text adds no empty line after it.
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

namespace {

template <typename Lines> std::string bytesOf(const Lines& lines)
{
    // The two extra bytes per line are its "\r\n", which the last line gets as well.
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const auto& line : lines)
        bytes.append(line).append("\r\n");
    return bytes;
}

} // namespace

std::string selectFileBytes(const std::vector<std::string>& lines)
{
    return bytesOf(lines);
}

std::string selectFileBytes(const SelectLines& lines)
{
    return bytesOf(lines);
}

namespace {

std::uint32_t hashOf(const std::string& key)
{
    const std::size_t hash = std::hash<std::string> {}(key);
    // Folds the upper half in, so that all bits of the hash have a say in the 32 that a slot
    // keeps.
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Whether the indexed line is one of the name with that key. The caller's spelling is almost
// always the line's own, which settles it without asking the collator again.
bool lineHasName(const std::string& line, std::string_view name, const std::string& key)
{
    // Indexed lines always hold a "=", since only lines with a name are inserted.
    const std::string_view lineName(line.data(), line.find('='));
    if (lineName == name)
        return true;
    // A buffer of its own: value() passes its thread-local key in here, and that must survive the
    // comparison.
    thread_local std::string lineKey;
    Collation::sortKey(lineName, lineKey);
    return lineKey == key;
}

} // namespace

SelectList::Index SelectList::buildIndex(const SelectLines& lines)
{
    Index index;
    // A power of two, so that a mask can stand for the modulo, and at least twice the lines: 20
    // lines take 64 slots. Inserting them therefore never has to grow the table.
    std::size_t size = 16;
    while (size < 2 * lines.size())
        size *= 2;
    index.table.assign(size, Slot { kNone, 0 });
    std::string key;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = lineName(lines[i])) {
            Collation::sortKey(*name, key);
            insertFirst(index, lines, *name, key, i);
        }
    }
    return index;
}

std::uint32_t SelectList::find(
    const Index& index, const SelectLines& lines, std::string_view name, const std::string& key)
{
    // With no slots the mask below would wrap round to all ones and the probe would read outside
    // the table.
    if (index.table.empty())
        return kNone;
    const std::size_t mask = index.table.size() - 1;
    const std::uint32_t hash = hashOf(key);
    // The table is never more than half full, so an empty slot always ends the probe.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = index.table[i];
        if (slot.position == kNone)
            return kNone;
        // The stored hash rules out most other names before a line is read; equal hashes still
        // need the name itself compared.
        if (slot.hash == hash && lineHasName(lines[slot.position], name, key))
            return slot.position;
    }
}

void SelectList::insertFirst(Index& index, const SelectLines& lines, std::string_view name,
    const std::string& key, std::size_t position)
{
    // kNone marks an empty slot, so no line may have it as its position.
    if (position >= kNone)
        throw std::length_error("selection list too long");
    // A later line of the same name stays in the list but out of the index, which is how the first
    // one wins.
    if (find(index, lines, name, key) != kNone)
        return;
    // Grows before the table would be more than half full: with 16 slots the ninth name makes it
    // 32. An empty table starts at 16.
    if (2 * (index.used + 1) > index.table.size()) {
        std::vector<Slot> grown(std::max<std::size_t>(16, 2 * index.table.size()), Slot { kNone, 0 });
        const std::size_t mask = grown.size() - 1;
        for (const Slot& slot : index.table) {
            if (slot.position == kNone)
                continue;
            // The slots move by their stored hashes, without new sort keys. The names are known to
            // differ, so the first free slot will do.
            std::size_t i = slot.hash & mask;
            while (grown[i].position != kNone)
                i = (i + 1) & mask;
            grown[i] = slot;
        }
        index.table = std::move(grown);
    }
    const std::size_t mask = index.table.size() - 1;
    const std::uint32_t hash = hashOf(key);
    std::size_t i = hash & mask;
    while (index.table[i].position != kNone)
        i = (i + 1) & mask;
    index.table[i] = Slot { static_cast<std::uint32_t>(position), hash };
    ++index.used;
}

std::string SelectList::value(std::string_view name) const
{
    thread_local std::string key;
    Collation::sortKey(name, key);
    const std::uint32_t position = find(index_, lines_, name, key);
    if (position == kNone)
        return {};
    // A missing name and a line with nothing after its "=" both give an empty string.
    const std::string& line = lines_[position];
    return line.substr(line.find('=') + 1);
}

void SelectList::setValue(std::string_view name, std::string_view value)
{
    std::string line;
    line.reserve(name.size() + 1 + value.size());
    line.append(name).append("=").append(value);

    const std::string key = Collation::sortKey(name);
    const std::uint32_t position = find(index_, lines_, name, key);
    if (position == kNone) {
        lines_.push_back(std::move(line));
        // A name that itself holds "=" gives the new line a shorter name than the one asked for;
        // the index follows the line as a scan would read it.
        try {
            // For the name "a=b" and the value "c" the line is "a=b=c", which reads as "a"; it is
            // indexed only if no earlier line has that name.
            if (const auto newName = lineName(lines_.back())) {
                const std::string newKey
                    = newName->size() == name.size() ? key : Collation::sortKey(*newName);
                insertFirst(index_, lines_, *newName, newKey, lines_.size() - 1);
            }
        } catch (...) {
            // insertFirst throws only before it fills a slot, so taking the line off again leaves
            // list and index as they were.
            lines_.pop_back();
            throw;
        }
        return;
    }

    const auto newName = lineName(line);
    // Equal lengths mean that the caller's name holds no "=".
    if (newName && newName->size() == name.size()) {
        // The caller's spelling equals the old name under the comparison: same key, same slot.
        lines_.set(position, std::move(line));
        return;
    }
    // The rewritten line reads under another name (the caller's name holds "="): the first
    // line of each of the two names may have moved, so the index is made anew.
    std::vector<std::string> lines = lines_.toVector();
    lines[position] = std::move(line);
    setLines(std::move(lines));
}

int SelectList::count() const
{
    return static_cast<int>(lines_.size());
}

const SelectLines& SelectList::lines() const
{
    return lines_;
}

void SelectList::clear()
{
    lines_.clear();
    index_ = Index {};
}

void SelectList::setLines(std::vector<std::string> lines)
{
    // Both parts are built aside and then moved in, so that an exception while indexing leaves the
    // old list whole.
    SelectLines held(std::move(lines));
    Index index = buildIndex(held);
    lines_ = std::move(held);
    index_ = std::move(index);
}

void SelectList::loadFromFile(const std::string& path)
{
    // Read and split before anything changes, so that a failed load keeps the list.
    setLines(selectFileLines(readWholeFile(path)));
}

void SelectList::saveToFile(const std::string& path) const
{
    writeFileAtomic(path, selectFileBytes(lines_));
}

std::string photoKey(int index)
{
    char text[16];
    // Pads to four digits but does not cut: 7 gives "0007", 12345 gives "12345".
    std::snprintf(text, sizeof text, "%04d", index);
    return text;
}

std::optional<int> photoKeyIndex(std::string_view name)
{
    // Accepts just the spelling that photoKey gives, so that each index has one key: "0012" is 12,
    // while "12" and "00012" are refused. Ten digits at most also keep the sum below from
    // overflowing.
    if (name.size() < 4 || name.size() > 10 || (name.size() > 4 && name[0] == '0'))
        return std::nullopt;
    long long index = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + (c - '0');
    }
    if (index > 0x7FFFFFFF)
        return std::nullopt;
    return static_cast<int>(index);
}

std::string categoryNameKey(int category)
{
    // The 0 is fixed text, not padding: 3 gives "SELECT_03_NAME".
    return "SELECT_0" + std::to_string(category) + "_NAME";
}

} // namespace pelamira
