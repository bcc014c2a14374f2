#pragma once

#include "thumbs/decode_executor.h"
#include "thumbs/job_queue.h"
#include "thumbs/thumb_cache.h"

#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelamira {

// A photo whose picture is wanted, and how urgently.
struct ThumbWant {
    std::string path;
    long long position = 0; // its index in the photo list
    int tier = 0; // 0: shown now; higher tiers are decoded after lower ones (ahead of the user)
    QSize cell; // the size its picture is drawn at
};

// Decodes thumbnails off the GUI thread. The window says which photos it wants (the shown page,
// then the pages ahead); the loader serves them from its cache or has them decoded on the
// executor's threads, the shown ones first in the order given, and reports each picture or failure
// with a queued signal on the thread the loader lives on. Work that is no longer wanted is taken
// out of the queue, stopped where possible, and its late results are dropped.
//
// The budget covers the cached pictures and the decoders' own memory together.
class ThumbLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbLoader(std::unique_ptr<DecodeExecutor> executor = std::make_unique<ThreadPoolExecutor>(),
        std::size_t budgetBytes = ThumbCache::defaultBudget(), QObject* parent = nullptr);
    ~ThumbLoader() override;

    // Replaces what is wanted by `items`, in priority order within each tier, for photo list `list`.
    // Cached pictures whose file changed since are dropped and decoded again.
    void want(std::uint64_t list, std::vector<ThumbWant> items);
    // Adds one more wanted photo (a cell that was painted before its photo was asked for).
    void wantAlso(std::uint64_t list, ThumbWant item);

    // What the cache holds for the photo (valid as of the last want), or null.
    const ThumbEntry* find(const std::string& path) const { return cache_.find(path); }
    // Whether the photo is wanted and still being worked on.
    bool pending(const std::string& path) const;
    // Wanted photos of tier 0 still being worked on.
    int shownPending() const { return shownPending_; }
    // No job waits or runs.
    bool idle() const { return jobs_.empty(); }

    // Files decoded so far (stretches of cached pictures not counted).
    long decodeCount() const { return decodeCount_; }
    const ThumbCache& cache() const { return cache_; }

signals:
    // A wanted photo's picture is ready (also in the cache, when it fits its budget).
    void pictureReady(
        const std::string& path, long long position, const QImage& picture, const QImage& stretched);
    // A wanted photo could not be decoded; the message is the user's.
    void pictureFailed(const std::string& path, long long position, const std::string& message);
    // No photo of tier 0 is being worked on any more.
    void shownDone();

private:
    struct Wanted {
        long long position = 0;
        int tier = 0;
        int order = 0;
        QSize cell;
        std::uint64_t job = 0; // 0 once served
    };
    struct Running {
        std::string path;
        std::shared_ptr<std::atomic<bool>> cancelled;
        bool decodes = true; // reads the file (rather than stretching a picture it was given)
    };

    // Whether the cache serves the item as it stands: right file version, stretched to its cell.
    bool served(const ThumbWant& item, const ThumbEntry* entry) const;
    DecodeJob makeJob(const std::string& path, const Wanted& wanted, const QImage& source);
    void receive(DecodeOutcome outcome);
    void countShown();

    std::unique_ptr<DecodeExecutor> executor_;
    JobQueue queue_;
    ThumbCache cache_;
    std::uint64_t list_ = 0;
    std::unordered_map<std::string, Wanted> wanted_;
    // Every job handed to the queue and not yet received back, queued or running.
    std::unordered_map<std::uint64_t, Running> jobs_;
    std::uint64_t nextJob_ = 1;
    int nextOrder_ = 0;
    int shownPending_ = 0;
    long decodeCount_ = 0;
};

} // namespace pelamira
