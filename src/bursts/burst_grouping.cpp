/*
 * Cuts a photo list into runs by comparing each photo with the one before it, and keeps the runs
 * of two or more. The constructor fills two tables that must agree: one gives each run's start and
 * length, the other each photo's run or -1. The queries only read them, so hashes that arrive
 * later need a new grouping.
 */
#include "bursts/burst_grouping.h"

#include "bursts/difference_hash.h"

namespace pelamira {

namespace {

bool sameMoment(const BurstPhoto& a, const BurstPhoto& b, const BurstSettings& settings)
{
    if (!a.captureTime || !b.captureTime)
        return false;
    const std::int64_t apart
        = *a.captureTime > *b.captureTime ? *a.captureTime - *b.captureTime : *b.captureTime - *a.captureTime;
    if (apart > settings.gapMs)
        return false;
    return !a.hash || !b.hash || hashDistance(*a.hash, *b.hash) <= settings.maxHashDistance;
}

} // namespace

std::string BurstGrouping::Place::text() const
{
    return std::to_string(index) + "/" + std::to_string(count);
}

BurstGrouping::BurstGrouping(const std::vector<BurstPhoto>& photos, const BurstSettings& settings)
    : burstOf_(photos.size(), -1)
{
    const int n = static_cast<int>(photos.size());
    int first = 0;
    // Goes one step past the last photo, where nothing joins, so that the final run is closed too.
    // Without hashes, times 0, 1500, 3000 and 9000 at a gap of 2000 give the burst { 0, 3 },
    // though its ends lie 3000 apart; the last photo keeps -1.
    for (int i = 1; i <= n; ++i) {
        const bool joined = i < n
            && sameMoment(
                photos[static_cast<std::size_t>(i - 1)], photos[static_cast<std::size_t>(i)], settings);
        if (joined)
            continue;
        if (i - first >= 2) {
            const int id = static_cast<int>(bursts_.size());
            bursts_.push_back({ first, i - first });
            for (int p = first; p < i; ++p)
                burstOf_[static_cast<std::size_t>(p)] = id;
        }
        first = i;
    }
}

int BurstGrouping::burstOf(int photo) const
{
    if (photo < 0 || photo >= photoCount())
        return -1;
    return burstOf_[static_cast<std::size_t>(photo)];
}

std::optional<BurstGrouping::Place> BurstGrouping::placeOf(int photo) const
{
    const int id = burstOf(photo);
    if (id < 0)
        return std::nullopt;
    const Burst& burst = bursts_[static_cast<std::size_t>(id)];
    // Places count from 1: photo 5 in a burst that starts at 3 has index 3.
    return Place { id, photo - burst.first + 1, burst.count };
}

std::optional<int> BurstGrouping::sharpest(int burst, const std::vector<std::optional<double>>& scores) const
{
    if (burst < 0 || burst >= static_cast<int>(bursts_.size()))
        return std::nullopt;
    const Burst& b = bursts_[static_cast<std::size_t>(burst)];
    std::optional<int> best;
    // Scores may be shorter than the photo list; photos past their end count as unscored.
    for (int p = b.first; p < b.first + b.count && p < static_cast<int>(scores.size()); ++p) {
        const auto& score = scores[static_cast<std::size_t>(p)];
        if (score && (!best || *score > *scores[static_cast<std::size_t>(*best)]))
            best = p;
    }
    return best;
}

} // namespace pelamira
