#pragma once

#include "bursts/burst_candidates.h"
#include "thumbs/decode_executor.h"
#include "thumbs/job_queue.h"
#include "thumbs/picture_key.h"
#include "thumbs/preview_reader.h"
#include "thumbs/shared_thumbnails.h"
#include "thumbs/thumb_cache.h"

#include <QObject>
#include <QTimer>
#include <QSize>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelamira {

// A photo whose picture is wanted, and how urgently.
struct ThumbWant {
    std::string path;
    long long position = 0; // its index in the photo list
    int tier = 0; // 0: shown now; higher tiers are decoded after lower ones (ahead of the user)
    QSize cell; // thumbnails: the size its picture is drawn at
    PictureKind kind = PictureKind::Thumbnail;
    PreviewTarget target {}; // pictures for the view: what the picture must cover
    double pixelRatio = 1.0; // thumbnails: device pixels per cell pixel (what a stored one must cover)
    PictureFit fit = PictureFit::Stretch; // thumbnails: the form the cell shows its picture in
};

// Who wants pictures. Each has its own wanted set; the view's work runs before the grid's.
enum class LoaderClient { View = 0, Grid = 1 };

// Decodes pictures off the GUI thread: the grid's thumbnails and the view's pictures of single
// photos. Each client says which photos it wants (the grid: the shown page, then the pages ahead;
// the view: the shown photo, then its neighbours); the loader serves them from its cache or has
// them decoded on the executor's threads, the view's first, then by tier and in the order given,
// and reports each picture or failure with a queued signal on the thread the loader lives on.
// Work that is no longer wanted is taken out of the queue, stopped where possible, and its late
// results are dropped.
//
// A thumbnail is first looked for in the desktop's shared cache (a valid one serves as the photo's
// picture, a failure entry as its failure); failing that, the camera's own small picture from the
// Exif header is reported at once as a provisional entry (ThumbEntry::provisional()) and the
// decode follows, reported with pictureReady again. Each page's look-ups run before its decodes,
// so that every cell has a picture soon. A decode already under way when the cells change is
// stretched for the new cells.
//
// Decoded thumbnails are stored in the shared cache once no picture on screen is being worked on
// (the page is full): each from its decoded picture in the cache, at the size that its cells, as
// they are by then, will want on the next visit.
//
// The budget covers the cached pictures and the decoders' own memory together.
class ThumbLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbLoader(std::unique_ptr<DecodeExecutor> executor = std::make_unique<ThreadPoolExecutor>(),
        std::size_t budgetBytes = ThumbCache::defaultBudget(), QObject* parent = nullptr);
    ~ThumbLoader() override;

    // Replaces what the client wants by `items`, in priority order within each tier, for photo
    // list `list`; the other client's wanted set stays. The wanted pictures in the cache are
    // checked against their files on a decoding thread, before anything else there: those whose
    // file changed since are dropped and decoded again.
    void want(LoaderClient client, std::uint64_t list, std::vector<ThumbWant> items);
    // The grid's want.
    void want(std::uint64_t list, std::vector<ThumbWant> items)
    {
        want(LoaderClient::Grid, list, std::move(items));
    }
    // Adds one more photo to the grid's wanted set (a cell that was painted before its photo was
    // asked for).
    void wantAlso(std::uint64_t list, ThumbWant item);

    // What the cache holds for the photo's thumbnail or picture for the view (valid as of the last
    // want), or null.
    const ThumbEntry* find(const std::string& path) const
    {
        return cache_.find({ path, PictureKind::Thumbnail });
    }
    const ThumbEntry* findPreview(const std::string& path) const
    {
        return cache_.find({ path, PictureKind::Preview });
    }
    // Whether the photo's picture of the kind is wanted and still being worked on.
    bool pending(const std::string& path, PictureKind kind = PictureKind::Thumbnail) const;
    // Wanted thumbnails of the grid's tier 0 still being worked on.
    int shownPending() const { return shownPending_; }
    // No job waits or runs (side jobs, checks of cached pictures and the shared cache's writes,
    // those waiting for their turn included).
    bool idle() const
    {
        return jobs_.empty() && side_.empty() && checks_.empty() && stores_.empty() && unstored_.empty();
    }

    // Queues work of another kind (DecodeJob::task) for the decoding threads, placed among the
    // pictures by its rank, tier and order; it stays queued whatever is wanted later, until it has
    // run or is cancelled. Returns the job's id.
    std::uint64_t addSideJob(DecodeJob job);
    // Cancels every side job: those waiting end without running, a running one where it looks.
    void cancelSideJobs();
    // Side jobs waiting or running.
    std::size_t sideJobCount() const { return side_.size(); }

    // Files decoded so far (stretches of cached pictures, stored and camera thumbnails not counted).
    long decodeCount() const { return decodeCount_; }
    // The decoding threads' CPU time spent reading files into pictures for this loader's jobs
    // (failed and cancelled decodes included, once their outcomes have come back), in ms.
    double decodeCpuMs() const { return decodeCpuMs_; }

    // The desktop's thumbnail cache read and written (by default the user's, from the
    // environment); null for none. Jobs made from then on use it.
    void setSharedThumbnails(std::shared_ptr<const SharedThumbnails> shared) { shared_ = std::move(shared); }
    const std::shared_ptr<const SharedThumbnails>& sharedThumbnails() const { return shared_; }
    const ThumbCache& cache() const { return cache_; }
    // How fast this machine has decoded thumbnails so far.
    DecodePace& decodePace() { return *pace_; }
    // How long after the last picture on screen the shared cache's writes begin (kStoreDelayMs;
    // tests that run the jobs themselves: 0).
    void setStoreDelay(int ms);
    static constexpr int kStoreDelayMs = 50;
    // What tells the photos that can belong to a burst: only theirs are scored as their thumbnails
    // decode (none set: every photo's is). Jobs made from then on ask it.
    void setBurstCandidates(std::shared_ptr<BurstCandidates> candidates) { candidates_ = std::move(candidates); }

signals:
    // A wanted thumbnail is ready (also in the cache, when it fits its budget). For a camera's
    // stand-in the picture's decode follows, and this signal again with its result.
    void pictureReady(
        const std::string& path, long long position, const QImage& picture, const QImage& stretched);
    // A thumbnail's decode scored the photo's sharpness on its way (SharpnessMeter's score of the
    // file of that stamp); told with the list and place of the photo while its picture is wanted.
    void sharpnessMeasured(std::uint64_t list, long long position, const std::string& path,
        const pelamira::FileStamp& stamp, double score);
    // A wanted thumbnail could not be decoded; the message is the user's.
    void pictureFailed(const std::string& path, long long position, const std::string& message);
    // No thumbnail of the grid's tier 0 is being worked on any more.
    void shownDone();
    // A wanted picture for the view is ready, or could not be decoded (the entry's error says why).
    void previewReady(const std::string& path, long long position, const pelamira::ThumbEntry& preview);
    // A side job has ended: it ran, or it was cancelled before it could (by whoever cancelled it).
    void sideJobEnded(std::uint64_t id);

private:
    struct Wanted {
        LoaderClient client = LoaderClient::Grid;
        std::uint64_t list = 0;
        long long position = 0;
        int tier = 0;
        int order = 0;
        QSize cell;
        PreviewTarget target;
        std::uint64_t job = 0; // 0 once served
        double pixelRatio = 1.0;
        PictureFit fit = PictureFit::Stretch;
    };
    struct Running {
        PictureKey key;
        std::shared_ptr<std::atomic<bool>> cancelled;
        bool decodes = true; // reads the file (rather than stretching a picture it was given)
        std::shared_ptr<CellAim> aim; // thumbnails: the cell and form it makes its picture for
    };
    // A thumbnail decoded from its photo and not yet written for the shared cache, and the cells
    // it was made for.
    struct Unstored {
        std::string path;
        FileStamp stamp;
        QSize cell;
        double pixelRatio = 1.0;
    };
    struct ClientWants {
        std::uint64_t list = 0;
        std::vector<ThumbWant> items;
    };

    // Whether the file must be read again for what is wanted (rather than the cached picture
    // stretched anew).
    static bool needsDecode(const PictureKey& key, const Wanted& wanted, const ThumbEntry* entry);
    // Whether the cache serves the wanted picture as it stands: right file version, right scale,
    // stretched to its size.
    static bool served(const PictureKey& key, const Wanted& wanted, const ThumbEntry* entry);
    // Whether a job does what is wanted now.
    static bool doesWhatIsWanted(const DecodeJob& job, const Wanted& wanted, bool decodes);
    DecodeJob makeJob(const PictureKey& key, const Wanted& wanted, const ThumbEntry* entry);
    // Builds the wanted set anew from both clients' wants; with `check`, has the cached pictures
    // among them checked against their files.
    void rebuild(bool check = true);
    void receiveChecks(const DecodeOutcome& outcome);
    void setFocus(const std::vector<std::pair<LoaderClient, const ThumbWant*>>& items);
    void receive(DecodeOutcome outcome);
    void countShown();
    // Whether a picture on screen (the grid's page, the view's photo) is still being worked on.
    bool onScreenPending() const;
    // Has the shared cache's writes of the thumbnails decoded so far begin a few frames after the
    // last picture on screen: its paint comes first.
    void storeSoon();
    // Hands those writes to the threads, a few at a time, while nothing on screen is pending.
    void storeDecoded();

    std::unique_ptr<DecodeExecutor> executor_;
    std::shared_ptr<const SharedThumbnails> shared_ = SharedThumbnails::fromEnvironment();
    std::shared_ptr<BurstCandidates> candidates_;
    std::shared_ptr<DecodePace> pace_ = std::make_shared<DecodePace>();
    JobQueue queue_;
    ThumbCache cache_;
    std::array<ClientWants, 2> clients_;
    std::unordered_map<PictureKey, Wanted, PictureKeyHash> wanted_;
    // Every job handed to the queue and not yet received back, queued or running.
    std::unordered_map<std::uint64_t, Running> jobs_;
    // Side jobs queued or running, by id.
    std::unordered_map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> side_;
    // Checks of cached pictures queued or running.
    std::unordered_set<std::uint64_t> checks_;
    // Thumbnails to write for the shared cache, oldest first, and the writes queued or running.
    std::deque<Unstored> unstored_;
    std::unordered_map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> stores_;
    QTimer* storeDelay_ = nullptr;
    std::uint64_t nextJob_ = 1;
    int nextOrder_ = 0;
    int shownPending_ = 0;
    long decodeCount_ = 0;
    double decodeCpuMs_ = 0;
};

} // namespace pelamira
