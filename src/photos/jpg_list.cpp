#include "photos/jpg_list.h"

#include "platform/collation.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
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

// Linux file systems are case-sensitive, so the mask's case-blindness is ours to provide.
bool matchesMask(std::string_view name, std::string_view mask)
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

bool isFolderEntry(const std::string& folder, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    // A link to a folder is a folder; a dangling link is listed like a file.
    return isDirectory(folder + entry.d_name);
}

struct Found {
    std::string key;
    std::string name;
};

} // namespace

void loadJpgList(const std::string& pattern, PhotoList& target)
{
    const std::string folder = folderPart(pattern);
    const std::string_view mask = std::string_view(pattern).substr(folder.size());
    if (!isDirectory(folder)) {
        target.clear();
        return;
    }

    std::vector<Found> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        // A read error ends the listing like its end does; what was read so far stays.
        while (const dirent* entry = ::readdir(dir)) {
            if (!matchesMask(entry->d_name, mask) || isFolderEntry(folder, *entry))
                continue;
            found.push_back({ {}, entry->d_name });
        }
        ::closedir(dir);
    }

    // Every entry shares the folder part, which ends in a separator that begins no contraction,
    // so the names alone decide the order. A key per name, made once, keeps the sort to plain
    // byte comparisons.
    for (auto& item : found)
        item.key = Collation::sortKey(item.name);
    // Linux allows names that differ only in letter case; the byte order settles those so that
    // a photo keeps its index (and with it its ticks) from one opening to the next.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const int byKey = a.key.compare(b.key);
        return byKey != 0 ? byKey < 0 : a.name < b.name;
    });

    PhotoList entries;
    entries.reserve(found.size());
    for (auto& item : found)
        entries.push_back(folder + item.name);
    target = std::move(entries);
}

} // namespace pelamira
