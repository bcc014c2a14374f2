#include "photos/jpg_list.h"

#include "platform/collation.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace pelamira {

namespace {

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Length of the UTF-8 character at the front, so that "?" stands for one character, not one
// byte; broken bytes count one each.
std::size_t characterLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    length = std::min(length, text.size());
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

} // namespace

// Linux file systems are case-sensitive, so the mask's case-blindness is ours to provide.
bool matchesListMask(std::string_view name, std::string_view mask)
{
    // Greedy matching with one backtrack point: the last "*" seen.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            n += characterLength(name.substr(n));
            ++m;
        } else if (m < mask.size() && asciiUpper(mask[m]) == asciiUpper(name[n])) {
            ++n;
            ++m;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            starName += characterLength(name.substr(starName));
            n = starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

namespace {

bool isFolderEntry(const std::string& folder, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    // A link to a folder is a folder; a dangling link is listed like a file.
    return isDirectory(folder + entry.d_name);
}

// One listed name. Names and keys live in two shared buffers, and the first bytes of the key
// sit in the entry itself, so that most comparisons of the sort touch no other memory.
struct Found {
    std::uint64_t keyPrefix;
    std::uint32_t keyOffset;
    std::uint32_t keyLength;
    std::uint32_t nameOffset;
    std::uint32_t nameLength;
};

std::uint64_t bigEndianPrefix(std::string_view key)
{
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}

std::uint32_t checkedSize(std::size_t size)
{
    if (size > 0xFFFFFFFFu)
        throw std::length_error("folder listing too large");
    return static_cast<std::uint32_t>(size);
}

} // namespace

namespace {

// Sorts the entries (names in `names`) in the list's order.
void sortFound(const std::string& names, std::vector<Found>& found)
{
    // Every entry shares the folder part, which ends in a separator that begins no contraction,
    // so the names alone decide the order. A key per name, made once, turns the sort into plain
    // byte comparisons.
    std::string keys;
    std::string key;
    for (auto& item : found) {
        Collation::sortKey(std::string_view(names).substr(item.nameOffset, item.nameLength), key);
        item.keyPrefix = bigEndianPrefix(key);
        item.keyOffset = checkedSize(keys.size());
        item.keyLength = checkedSize(key.size());
        keys.append(key);
    }
    const auto keyOf = [&keys](const Found& item) {
        return std::string_view(keys).substr(item.keyOffset, item.keyLength);
    };
    const auto nameOf = [&names](const Found& item) {
        return std::string_view(names).substr(item.nameOffset, item.nameLength);
    };
    // Linux allows names that differ only in letter case; the byte order settles those so that
    // a photo keeps its index (and with it its ticks) from one opening to the next.
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        if (a.keyPrefix != b.keyPrefix)
            return a.keyPrefix < b.keyPrefix;
        const int byKey = keyOf(a).compare(keyOf(b));
        return byKey != 0 ? byKey < 0 : nameOf(a) < nameOf(b);
    });
}

// Calls take(name) for each entry of the folder that is no folder and that `want` accepts.
template <typename Want, typename Take> void readFolder(const std::string& folder, Want want, Take take)
{
    if (DIR* dir = ::opendir(folder.c_str())) {
        // A read error ends the listing like its end does; what was read so far stays.
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (!want(name) || isFolderEntry(folder, *entry))
                continue;
            take(name);
        }
        ::closedir(dir);
    }
}

} // namespace

void sortInListOrder(std::vector<std::string>& names)
{
    std::string buffer;
    std::vector<Found> found;
    found.reserve(names.size());
    for (const auto& name : names) {
        found.push_back({ 0, 0, 0, checkedSize(buffer.size()), checkedSize(name.size()) });
        buffer.append(name);
    }
    sortFound(buffer, found);
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const auto& item : found)
        sorted.emplace_back(std::string_view(buffer).substr(item.nameOffset, item.nameLength));
    names = std::move(sorted);
}

void forEachFileName(const std::string& folder, const std::function<bool(std::string_view)>& want,
    const std::function<void(std::string_view)>& take)
{
    readFolder(folder, want, take);
}

std::string photoListPattern(const std::string& folder)
{
    return folder + kPathSeparator + kPhotoMask;
}

void loadJpgList(const std::string& pattern, PhotoList& target)
{
    const std::string folder = folderPart(pattern);
    const std::string_view mask = std::string_view(pattern).substr(folder.size());
    if (!isDirectory(folder)) {
        target.clear();
        return;
    }

    std::string names;
    std::vector<Found> found;
    readFolder(
        folder, [mask](std::string_view name) { return matchesListMask(name, mask); },
        [&](std::string_view name) {
            found.push_back({ 0, 0, 0, checkedSize(names.size()), checkedSize(name.size()) });
            names.append(name);
        });
    sortFound(names, found);

    PhotoList entries;
    entries.reserve(found.size());
    for (const auto& item : found) {
        std::string& entry = entries.emplace_back();
        entry.reserve(folder.size() + item.nameLength);
        entry.append(folder).append(std::string_view(names).substr(item.nameOffset, item.nameLength));
    }
    target = std::move(entries);
}

} // namespace pelamira
