/*
 * Holds decoded pictures in a hash map beside a running byte total, and drops entries while that
 * total exceeds the budget. The total is adjusted by what an entry's bytes() gives at that moment,
 * so an entry may change only between a subtraction and an addition, as in putStretched. put,
 * putStretched and setFocus end in evictToBudget, which ranks entries by their place's distance
 * from the focus of their kind. place and clearFocus only change that ranking, which counts from
 * the next eviction. No locking is done here.
 */
#include "thumbs/thumb_cache.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

namespace pelamira {

namespace {

constexpr std::size_t kMaxBudget = std::size_t(512) << 20;
// What an entry costs beyond its pixels (the path, the node, the image headers).
constexpr std::size_t kEntryOverhead = 256;

} // namespace

std::size_t ThumbEntry::bytes() const
{
    std::size_t total = kEntryOverhead + error.size();
    if (!picture.isNull())
        total += static_cast<std::size_t>(picture.sizeInBytes());
    // A picture that needed no stretching shares its pixels with the stretched one.
    if (!stretched.isNull() && stretched.cacheKey() != picture.cacheKey())
        total += static_cast<std::size_t>(stretched.sizeInBytes());
    return total;
}

ThumbCache::ThumbCache(std::size_t budgetBytes)
    : budget_(budgetBytes)
{
}

namespace {

// A quarter of the machine's memory; nothing when it cannot be told.
std::size_t quarterOfMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Dividing before multiplying keeps the product from overflowing where size_t is narrow; at
    // most three pages are lost to rounding.
    return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize);
}

} // namespace

std::size_t ThumbCache::defaultBudget()
{
    const std::size_t quarter = quarterOfMemory();
    return quarter == 0 ? kMaxBudget : std::min(kMaxBudget, quarter);
}

std::size_t ThumbCache::decodeMemoryBound(std::size_t budget, int threads)
{
    // With a budget of 512 MiB and 2 threads the pictures get 312 MiB, so the rest is 200 MiB; a
    // quarter of 4096 MiB would raise the bound to 3584 MiB.
    const std::size_t rest = budget - std::min(budget, pictureBudget(budget, threads));
    const std::size_t quarter = quarterOfMemory();
    return std::max(rest, quarter > budget ? quarter - budget : 0);
}

std::size_t ThumbCache::pictureBudget(std::size_t budget, int threads)
{
    constexpr std::size_t kPerDecoder = std::size_t(100) << 20;
    const std::size_t reserve = static_cast<std::size_t>(std::max(threads, 0)) * kPerDecoder;
    // With 512 MiB, 4 threads reserve 400 MiB and would leave 112 MiB, so the half, 256 MiB, wins.
    // The comparison keeps the unsigned subtraction from wrapping.
    return std::max(budget / 2, budget > reserve ? budget - reserve : 0);
}

// The pointer leads into the map and ends with its entry: a later put, putStretched, setFocus or
// erase may remove it.
const ThumbEntry* ThumbCache::find(const PictureKey& key) const
{
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.entry;
}

void ThumbCache::put(const PictureKey& key, ThumbEntry entry, ThumbPlace place)
{
    // Takes a replaced entry's bytes off the total first; the new entry is then measured before it
    // is moved from.
    erase(key);
    bytes_ += entry.bytes();
    entries_[key] = Slot { std::move(entry), place, nextSequence_++ };
    evictToBudget();
}

void ThumbCache::putStretched(
    const PictureKey& key, const QImage& picture, QImage stretched, QSize cell, PictureFit fit)
{
    const auto it = entries_.find(key);
    // The cache key identifies the pixels the stretch was made from, so a late result for a
    // replaced picture is ignored.
    if (it == entries_.end() || it->second.entry.picture.cacheKey() != picture.cacheKey())
        return;
    ThumbEntry& entry = it->second.entry;
    bytes_ -= entry.bytes();
    entry.stretched = std::move(stretched);
    entry.cell = cell;
    entry.fit = fit;
    bytes_ += entry.bytes();
    evictToBudget();
}

void ThumbCache::place(const PictureKey& key, ThumbPlace place)
{
    const auto it = entries_.find(key);
    if (it != entries_.end())
        it->second.place = place;
}

void ThumbCache::erase(const PictureKey& key)
{
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    bytes_ -= it->second.entry.bytes();
    entries_.erase(it);
}

void ThumbCache::setFocus(PictureKind kind, std::uint64_t list, std::vector<long long> shown)
{
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    // The emptiness test comes before the move, and braces evaluate from left to right.
    focus_[static_cast<std::size_t>(kind)] = Focus { !shown.empty(), list, std::move(shown) };
    // Over the budget only by what was shown: what no longer is goes now, before its successor's
    // decode adds to it.
    evictToBudget();
}

void ThumbCache::clearFocus(PictureKind kind)
{
    focus_[static_cast<std::size_t>(kind)] = Focus {};
}

long long ThumbCache::distance(PictureKind kind, const ThumbPlace& place) const
{
    const Focus& focus = focus_[static_cast<std::size_t>(kind)];
    if (!focus.any || place.list != focus.list)
        return std::numeric_limits<long long>::max();
    // With 10, 11 and 20 shown, position 14 lies between 11 and 20: the distances are 6 and 3, so
    // 3 is returned. A shown position gives 0.
    const auto after = std::lower_bound(focus.shown.begin(), focus.shown.end(), place.position);
    long long nearest = std::numeric_limits<long long>::max();
    if (after != focus.shown.end())
        nearest = *after - place.position;
    if (after != focus.shown.begin())
        nearest = std::min(nearest, place.position - *std::prev(after));
    return nearest;
}

void ThumbCache::evictToBudget()
{
    while (bytes_ > budget_) {
        auto farthest = entries_.end();
        long long farthestDistance = 0;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const long long d = distance(it->first.kind, it->second.place);
            // Starting from 0 with a strict comparison, entries at distance 0 are never picked.
            // Requiring d > 0 for a tie also ensures that farthest points to an entry before its
            // sequence is read.
            if (d > farthestDistance
                || (d == farthestDistance && d > 0 && it->second.sequence < farthest->second.sequence)) {
                farthest = it;
                farthestDistance = d;
            }
        }
        if (farthest == entries_.end())
            return; // only what is shown is left
        bytes_ -= farthest->second.entry.bytes();
        entries_.erase(farthest);
    }
}

} // namespace pelamira
