#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelamira {

// Which photos of the open folder can belong to a burst, told by capture times alone: those taken
// within the burst gap of a neighbour in list order (a burst only ever splits further by its
// pictures). A thumbnail's decode asks once it has read its photo's header, and scores the photo's
// sharpness on its way only when the answer is yes: the score costs a sixth of a decode, and most
// photos belong to no burst. A neighbour's capture time comes from what the burst scanner read,
// else from the neighbour's own header, read here once and kept.
//
// A photo left unscored that turns out to be in a burst after all (a file changed meanwhile) is
// scored by the burst scanner on its own, as a photo whose thumbnail came from a store is.
// Shared by the window's thread and the decoding threads.
class BurstCandidates {
public:
    // The folder's photos (full paths, in list order) of photo list `list`; what was known of an
    // earlier list is forgotten.
    void open(std::uint64_t list, std::shared_ptr<const std::vector<std::string>> paths);
    void setGap(std::int64_t gapMs);
    // Capture times read from the photos' headers (nullopt: the photo has none), by list position.
    void known(std::uint64_t list, const std::vector<std::pair<long long, std::optional<std::int64_t>>>& times);

    // Whether the photo at `position` of list `list`, whose header gives `captureTime`, can belong to
    // a burst. False without a capture time; true for a list other than the open one (nothing is
    // known against it).
    bool mayBelong(std::uint64_t list, long long position, std::optional<std::int64_t> captureTime);

private:
    // A slot of times_: not read yet, read and none, or the time.
    static constexpr std::int64_t kUnread = INT64_MIN;
    static constexpr std::int64_t kNone = INT64_MIN + 1;

    std::mutex mutex_;
    std::uint64_t list_ = 0;
    std::shared_ptr<const std::vector<std::string>> paths_;
    std::vector<std::int64_t> times_;
    std::int64_t gapMs_ = 2000;
};

} // namespace pelamira
