#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelamira {

// What grouping knows of one photo; either may still be unknown.
struct BurstPhoto {
    std::optional<std::int64_t> captureTime; // ms, as ExifHeader::captureTime
    std::optional<std::uint64_t> hash; // differenceHash of its picture
};

struct BurstSettings {
    // Neighbours whose capture times are at most this far apart belong to one burst.
    std::int64_t gapMs = 2000;
    // Neighbours whose hashes differ in more bits than this are two scenes. Frames of one scene
    // moved by 2.5 % of the frame, zoomed by 4 %, blurred, brightened or made noisy stay within
    // 11 bits; other scenes lie from 16 bits on, most of them around 32 (the hash test measures
    // both on synthetic scenes). The limit sits between.
    int maxHashDistance = 13;
};

// The folder's photos, in list order, grouped into bursts: runs of neighbours whose capture times
// lie at most the gap apart (either way: a counter that wraps makes the list's order differ from
// the clock's), split where neighbouring hashes differ by more than the limit. A photo without a
// capture time, and one left alone, belongs to no burst; a missing hash splits nothing, so a
// burst can only split further as hashes arrive. The same input gives the same bursts.
class BurstGrouping {
public:
    struct Burst {
        int first = 0; // the first photo's index
        int count = 0; // at least 2
        bool operator==(const Burst&) const = default;
    };
    // A photo's place in its burst.
    struct Place {
        int burst = 0; // index into bursts()
        int index = 0; // 1 to count
        int count = 0;
        // "k/n"
        std::string text() const;
        bool operator==(const Place&) const = default;
    };

    BurstGrouping() = default;
    explicit BurstGrouping(const std::vector<BurstPhoto>& photos, const BurstSettings& settings = {});

    int photoCount() const { return static_cast<int>(burstOf_.size()); }
    const std::vector<Burst>& bursts() const { return bursts_; }
    // -1 for a photo in no burst (or outside the list).
    int burstOf(int photo) const;
    std::optional<Place> placeOf(int photo) const;

    // The burst's photo with the highest score among those already scored (scores indexed like
    // the photos); the first of them on a tie; nullopt while none is scored.
    std::optional<int> sharpest(int burst, const std::vector<std::optional<double>>& scores) const;

private:
    std::vector<Burst> bursts_;
    std::vector<int> burstOf_;
};

} // namespace pelamira
