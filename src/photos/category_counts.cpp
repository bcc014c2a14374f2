#include "photos/category_counts.h"

#include "photos/select_list.h"

#include <string_view>
#include <vector>

namespace pelamira {

namespace {

enum class NameKind {
    // Never the key of a photo: it holds an ASCII letter (no photo key does, under any
    // collation), or it is empty.
    NotAKey,
    // ASCII digits only: equal to a photo key under the list comparison exactly when it is the
    // same bytes, since digits compare as characters.
    Digits,
    // Anything else (punctuation, spaces, other scripts, full-width digits) might equal a photo
    // key under the collation; only the list's own lookup can tell.
    Unsure,
};

NameKind kindOf(std::string_view name)
{
    if (name.empty())
        return NameKind::NotAKey;
    bool digitsOnly = true;
    for (const char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return NameKind::NotAKey;
        if (c < '0' || c > '9')
            digitsOnly = false;
    }
    return digitsOnly ? NameKind::Digits : NameKind::Unsure;
}

// The photo index a digit name is the key of, or -1 when it is no photo key ("007", "00012").
long long indexOfKey(std::string_view digits)
{
    if (digits.size() < 4 || digits.size() > 10 || (digits.size() > 4 && digits.front() == '0'))
        return -1;
    long long value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace

void CategoryCounts::rebuild(const SelectList& list, std::size_t photoCount)
{
    counts_ = {};
    byTicks_ = {};
    ticks_.assign(photoCount, 0);
    byTicks_[0] = photoCount;
    photoCount_ = photoCount;
    known_ = true;

    // A lookup per photo costs a collation key each; reading the lines once costs a few bytes each.
    // The first line under a photo's key is the one its lookup finds.
    std::vector<bool> seen(photoCount, false);
    bool unsure = false;
    for (const std::string& line : list.lines()) {
        const auto at = line.find('=');
        if (at == std::string::npos)
            continue;
        const std::string_view name(line.data(), at);
        const NameKind kind = kindOf(name);
        if (kind == NameKind::Unsure) {
            unsure = true;
            break;
        }
        if (kind != NameKind::Digits)
            continue;
        const long long index = indexOfKey(name);
        if (index < 0 || index >= static_cast<long long>(photoCount) || seen[static_cast<std::size_t>(index)])
            continue;
        seen[static_cast<std::size_t>(index)] = true;
        add(static_cast<std::size_t>(index), CategoryFlags::ticksOf(std::string_view(line).substr(at + 1)));
    }
    if (!unsure)
        return;

    // A hand-edited name that the collation might take for a photo key: ask the list per photo.
    counts_ = {};
    byTicks_ = {};
    ticks_.assign(photoCount, 0);
    byTicks_[0] = photoCount;
    for (std::size_t i = 0; i < photoCount; ++i)
        add(i, CategoryFlags::of(list, static_cast<int>(i)).ticks());
}

void CategoryCounts::add(std::size_t index, std::uint8_t ticks)
{
    const std::uint8_t old = ticks_[index];
    for (int n = 0; n < kCategoryCount; ++n)
        counts_[static_cast<std::size_t>(n)] += ((ticks >> n) & 1) - ((old >> n) & 1);
    --byTicks_[old & 63u];
    ++byTicks_[ticks & 63u];
    ticks_[index] = ticks;
}

std::uint8_t CategoryCounts::ticks(long long index) const
{
    if (index < 0 || index >= static_cast<long long>(ticks_.size()))
        return 0;
    return ticks_[static_cast<std::size_t>(index)];
}

std::size_t CategoryCounts::matching(const PhotoFilter& filter) const
{
    std::size_t total = 0;
    for (std::uint8_t ticks = 0; ticks < 64; ++ticks)
        if (filter.matches(ticks))
            total += byTicks_[ticks];
    return total;
}

void CategoryCounts::change(long long index, const CategoryFlags& after)
{
    if (!known_ || index < 0 || index >= static_cast<long long>(photoCount_))
        return;
    add(static_cast<std::size_t>(index), after.ticks());
}

void CategoryCounts::clear()
{
    counts_ = {};
    byTicks_ = {};
    ticks_.clear();
    photoCount_ = 0;
    known_ = false;
}

int CategoryCounts::count(int category) const
{
    if (category < 1 || category > kCategoryCount)
        return 0;
    return counts_[static_cast<std::size_t>(category - 1)];
}

} // namespace pelamira
