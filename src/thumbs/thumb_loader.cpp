#include "thumbs/thumb_loader.h"

#include "formats/jpeg_source.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>

namespace pelamira {

namespace {

int rankOf(LoaderClient client)
{
    return static_cast<int>(client);
}

} // namespace

ThumbLoader::ThumbLoader(std::unique_ptr<DecodeExecutor> executor, std::size_t budgetBytes, QObject* parent)
    : QObject(parent)
    , executor_(std::move(executor))
    , cache_(ThumbCache::pictureBudget(budgetBytes, executor_->threadCount()))
    , storeDelay_(new QTimer(this))
{
    // As many progressive photos' coefficients and pictures at once as the memory allows,
    // whatever the number of threads.
    JpegSource::setSharedDecodeMemoryBound(
        static_cast<long long>(ThumbCache::decodeMemoryBound(budgetBytes, executor_->threadCount())));
    storeDelay_->setSingleShot(true);
    storeDelay_->setInterval(kStoreDelayMs);
    connect(storeDelay_, &QTimer::timeout, this, &ThumbLoader::storeDecoded);
    // Outcomes come from the decoding threads; they are handled on this object's thread.
    executor_->start(queue_, [this](DecodeOutcome outcome) {
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)]() mutable { receive(std::move(outcome)); },
            Qt::QueuedConnection);
    });
}

ThumbLoader::~ThumbLoader()
{
    for (auto& [id, job] : jobs_)
        job.cancelled->store(true);
    // Thumbnails not yet written are written on the next visit, when they are decoded again.
    for (auto& [id, cancelled] : stores_)
        cancelled->store(true);
    cancelSideJobs();
    queue_.close();
    executor_->stop();
}

bool ThumbLoader::needsDecode(const PictureKey& key, const Wanted& wanted, const ThumbEntry* entry)
{
    if (!entry)
        return true;
    if (entry->failed())
        return false;
    if (entry->provisional())
        return true;
    if (key.kind == PictureKind::Thumbnail) {
        // A stored thumbnail made for smaller cells than these: the photo has more to give.
        if (entry->from != PictureFrom::Stored)
            return false;
        const QSize needed
            = neededUpright(wanted.cell, wanted.pixelRatio, entry->orientation, entry->photoSize);
        const QSize stored
            = entry->orientation >= 5 ? entry->picture.size().transposed() : entry->picture.size();
        const bool whole = stored.width() + 1 >= entry->photoSize.width();
        return !whole && (stored.width() + 1 < needed.width() || stored.height() + 1 < needed.height());
    }
    return entry->eighths < previewEighths(entry->photoSize, wanted.target);
}

bool ThumbLoader::served(const PictureKey& key, const Wanted& wanted, const ThumbEntry* entry)
{
    if (!entry)
        return false;
    if (entry->failed())
        return true;
    if (key.kind == PictureKind::Thumbnail)
        return !needsDecode(key, wanted, entry)
            && (wanted.cell.isEmpty()
                || (!entry->stretched.isNull() && entry->cell == wanted.cell && entry->fit == wanted.fit));
    return !needsDecode(key, wanted, entry)
        && entry->stretched.size() == previewFit(entry->photoSize, wanted.target.view);
}

bool ThumbLoader::doesWhatIsWanted(const DecodeJob& job, const Wanted& wanted, bool decodes)
{
    if (job.source.isNull() != decodes)
        return false;
    return job.kind == PictureKind::Thumbnail ? job.cell == wanted.cell && job.fit == wanted.fit
                                              : job.target == wanted.target;
}

DecodeJob ThumbLoader::makeJob(const PictureKey& key, const Wanted& wanted, const ThumbEntry* entry)
{
    DecodeJob job;
    job.id = nextJob_++;
    job.path = key.path;
    job.kind = key.kind;
    if (!needsDecode(key, wanted, entry)) {
        job.source = entry->picture;
        job.photoSize = entry->photoSize;
        job.eighths = entry->eighths;
        job.shooting = entry->shooting;
        job.orientation = entry->orientation;
    } else if (key.kind == PictureKind::Thumbnail) {
        // Once something of the photo is shown (a stand-in, a stored thumbnail too small now),
        // only its decode can do better.
        job.lookFirst = entry == nullptr;
        job.shared = shared_;
        job.pace = pace_;
        if (candidates_)
            job.scoreSharpness = [candidates = candidates_, list = wanted.list, position = wanted.position](
                                     std::optional<std::int64_t> captureTime) {
                return candidates->mayBelong(list, position, captureTime);
            };
    }
    job.cell = wanted.cell;
    job.fit = wanted.fit;
    job.pixelRatio = wanted.pixelRatio;
    job.target = wanted.target;
    job.rank = rankOf(wanted.client);
    job.tier = wanted.tier;
    job.order = wanted.order;
    std::shared_ptr<CellAim> aim;
    if (key.kind == PictureKind::Thumbnail) {
        aim = std::make_shared<CellAim>(wanted.cell, wanted.fit);
        job.aim = aim;
    }
    jobs_[job.id] = Running { key, job.cancelled, job.source.isNull(), std::move(aim) };
    return job;
}

void ThumbLoader::want(LoaderClient client, std::uint64_t list, std::vector<ThumbWant> items)
{
    clients_[static_cast<std::size_t>(client)] = ClientWants { list, std::move(items) };
    rebuild();
}

void ThumbLoader::setFocus(const std::vector<std::pair<LoaderClient, const ThumbWant*>>& items)
{
    for (PictureKind kind : { PictureKind::Thumbnail, PictureKind::Preview }) {
        std::uint64_t list = 0;
        std::vector<long long> shown;
        for (const auto& [client, item] : items) {
            if (item->kind == kind && item->tier == 0) {
                list = clients_[static_cast<std::size_t>(client)].list;
                shown.push_back(item->position);
            }
        }
        if (shown.empty())
            cache_.clearFocus(kind);
        else
            cache_.setFocus(kind, list, std::move(shown));
    }
}

void ThumbLoader::rebuild(bool check)
{
    // The view's items first: they outrank the grid's wherever both want the same picture.
    std::vector<std::pair<LoaderClient, const ThumbWant*>> items;
    for (LoaderClient client : { LoaderClient::View, LoaderClient::Grid })
        for (const auto& item : clients_[static_cast<std::size_t>(client)].items)
            items.emplace_back(client, &item);
    setFocus(items);

    std::unordered_map<std::uint64_t, DecodeJob> waiting;
    std::vector<DecodeJob> queued;
    // Side work waits on at its own place, untouched.
    for (auto& job : queue_.drainPictures()) {
        if (!job.checks.empty() && check)
            checks_.erase(job.id); // the new check covers what is wanted now
        else if (!job.checks.empty())
            queued.push_back(std::move(job));
        else
            waiting.emplace(job.id, std::move(job));
    }
    std::vector<StampCheck> toCheck;

    std::unordered_map<PictureKey, Wanted, PictureKeyHash> next;
    int order = 0;
    for (const auto& [client, item] : items) {
        PictureKey key { item->path, item->kind };
        if (next.count(key))
            continue;
        const std::uint64_t list = clients_[static_cast<std::size_t>(client)].list;
        Wanted wanted { client, list, item->position, item->tier, order++, item->cell, item->target, 0,
            item->pixelRatio, item->fit };
        const ThumbEntry* entry = cache_.find(key);
        if (entry) {
            cache_.place(key, { list, item->position });
            // Whether the file changed since is asked on a decoding thread: a stat of every photo
            // of the pages around, at each move, would be the window's to wait for.
            if (check)
                toCheck.push_back({ key, entry->stamp });
        }
        if (!served(key, wanted, entry)) {
            const bool decodes = needsDecode(key, wanted, entry);
            const auto before = wanted_.find(key);
            const std::uint64_t earlier = before == wanted_.end() ? 0 : before->second.job;
            const auto waitingJob = waiting.find(earlier);
            if (earlier != 0 && waitingJob != waiting.end()) {
                if (doesWhatIsWanted(waitingJob->second, wanted, decodes)) {
                    DecodeJob job = std::move(waitingJob->second);
                    job.rank = rankOf(client);
                    job.tier = wanted.tier;
                    job.order = wanted.order;
                    wanted.job = job.id;
                    queued.push_back(std::move(job));
                    waiting.erase(waitingJob);
                }
            } else if (const auto runningJob = jobs_.find(earlier); earlier != 0 && runningJob != jobs_.end()
                       && (runningJob->second.decodes || !decodes)) {
                // Already running: its outcome is still wanted, made for the cells as they are now
                // (and followed by what it lacks, if anything, when it comes).
                wanted.job = earlier;
                if (runningJob->second.aim)
                    runningJob->second.aim->set(wanted.cell, wanted.fit);
            }
            if (wanted.job == 0) {
                DecodeJob job = makeJob(key, wanted, entry);
                wanted.job = job.id;
                queued.push_back(std::move(job));
            }
        }
        next.emplace(std::move(key), wanted);
    }
    nextOrder_ = order;
    if (!toCheck.empty()) {
        DecodeJob job;
        job.id = nextJob_++;
        job.rank = -1; // a stat a photo: before any picture is made
        job.checks = std::move(toCheck);
        checks_.insert(job.id);
        queued.push_back(std::move(job));
    }

    for (const auto& [id, job] : waiting)
        jobs_.erase(id);
    for (auto& [id, job] : jobs_) {
        const auto it = next.find(job.key);
        if (it == next.end() || it->second.job != id)
            job.cancelled->store(true);
    }
    wanted_ = std::move(next);
    queue_.assignPictures(std::move(queued));
    countShown();
    executor_->queued();
}

void ThumbLoader::wantAlso(std::uint64_t list, ThumbWant item)
{
    ClientWants& grid = clients_[static_cast<std::size_t>(LoaderClient::Grid)];
    const PictureKey key { item.path, item.kind };
    if (list != grid.list || wanted_.count(key))
        return;
    Wanted wanted { LoaderClient::Grid, list, item.position, item.tier, nextOrder_++, item.cell, item.target,
        0, item.pixelRatio, item.fit };
    const ThumbEntry* entry = cache_.find(key);
    if (!served(key, wanted, entry)) {
        DecodeJob job = makeJob(key, wanted, entry);
        wanted.job = job.id;
        queue_.push(std::move(job));
    }
    wanted_.emplace(key, wanted);
    // Kept with the grid's wants, so that a want of the view leaves it wanted.
    grid.items.push_back(std::move(item));
    countShown();
    executor_->queued();
}

bool ThumbLoader::pending(const std::string& path, PictureKind kind) const
{
    const auto it = wanted_.find({ path, kind });
    return it != wanted_.end() && it->second.job != 0;
}

std::uint64_t ThumbLoader::addSideJob(DecodeJob job)
{
    job.id = nextJob_++;
    side_.emplace(job.id, job.cancelled);
    const std::uint64_t id = job.id;
    queue_.push(std::move(job));
    return id;
}

void ThumbLoader::cancelSideJobs()
{
    for (auto& [id, cancelled] : side_)
        cancelled->store(true);
}

void ThumbLoader::receive(DecodeOutcome outcome)
{
    if (side_.erase(outcome.id) > 0) {
        emit sideJobEnded(outcome.id);
        return;
    }
    if (stores_.erase(outcome.id) > 0) {
        storeDecoded(); // the next of the batch
        return;
    }
    if (checks_.erase(outcome.id) > 0) {
        receiveChecks(outcome);
        return;
    }
    const auto running = jobs_.find(outcome.id);
    if (running == jobs_.end())
        return;
    jobs_.erase(running);
    if (outcome.decoded && outcome.from == PictureFrom::Photo)
        ++decodeCount_;
    decodeCpuMs_ += outcome.decodeCpuMs;
    const PictureKey key { outcome.path, outcome.kind };
    // Told with the photo's place while its picture is wanted (a folder's worth of names need not
    // be looked up by path), even when this job's picture has been replaced: the score stays true
    // of the file.
    if (outcome.sharpness && outcome.stamp && !outcome.cancelled)
        if (const auto wanted = wanted_.find(key); wanted != wanted_.end()) {
            const std::uint64_t list = wanted->second.list;
            const long long position = wanted->second.position;
            emit sharpnessMeasured(list, position, outcome.path, *outcome.stamp, *outcome.sharpness);
        }
    const auto it = wanted_.find(key);
    if (outcome.cancelled || it == wanted_.end() || it->second.job != outcome.id) {
        // A result nobody waits for any more: the page, the photo or the folder changed meanwhile.
        countShown();
        return;
    }
    Wanted& wanted = it->second;
    wanted.job = 0;
    const ThumbPlace place { wanted.list, wanted.position };
    const bool thumbnail = key.kind == PictureKind::Thumbnail;
    if (!outcome.error.empty()) {
        ThumbEntry failed { outcome.stamp, {}, {}, outcome.error, {}, 0, 1, outcome.from, {},
            PictureFit::Stretch, {} };
        cache_.put(key, failed, place);
        if (thumbnail)
            emit pictureFailed(outcome.path, wanted.position, outcome.error);
        else
            emit previewReady(outcome.path, wanted.position, failed);
        countShown();
        return;
    }
    ThumbEntry entry { outcome.stamp, outcome.picture, outcome.stretched, {}, outcome.photoSize,
        outcome.eighths, outcome.orientation, outcome.from, outcome.cell, outcome.fit, outcome.shooting };
    if (outcome.decoded) {
        cache_.put(key, entry, place);
        if (thumbnail && shared_ && outcome.from == PictureFrom::Photo && outcome.stamp)
            unstored_.push_back({ outcome.path, *outcome.stamp, wanted.cell, wanted.pixelRatio });
    } else {
        cache_.putStretched(key, outcome.picture, outcome.stretched, outcome.cell, outcome.fit);
        // A new stretch of what the cache held: the picture is still what it was.
        if (const ThumbEntry* cached = cache_.find(key))
            entry.from = cached->from, entry.orientation = cached->orientation;
    }
    if (!served(key, wanted, &entry)) {
        // A stand-in, whose decode follows; or what is wanted changed while the job ran (a cell's
        // size, the view's size or scale).
        DecodeJob job = makeJob(key, wanted, &entry);
        wanted.job = job.id;
        queue_.push(std::move(job));
    }
    if (thumbnail)
        emit pictureReady(outcome.path, wanted.position, outcome.picture, outcome.stretched);
    else
        emit previewReady(outcome.path, wanted.position, entry);
    countShown();
}

void ThumbLoader::receiveChecks(const DecodeOutcome& outcome)
{
    bool dropped = false;
    for (const StampCheck& check : outcome.stale) {
        // Only the picture that was checked: one decoded since is of the file as it is now.
        const ThumbEntry* entry = cache_.find(check.key);
        if (entry && entry->stamp == check.stamp) {
            cache_.erase(check.key);
            dropped = true;
        }
    }
    // Whatever of it is still wanted is decoded again (and what was queued for the old picture,
    // a new stretch of it, is dropped).
    if (dropped)
        rebuild(false);
}

void ThumbLoader::countShown()
{
    const int before = shownPending_;
    shownPending_ = 0;
    for (const auto& [key, wanted] : wanted_)
        if (wanted.client == LoaderClient::Grid && wanted.tier == 0 && wanted.job != 0)
            ++shownPending_;
    storeSoon();
    if (before > 0 && shownPending_ == 0)
        emit shownDone();
}

bool ThumbLoader::onScreenPending() const
{
    for (const auto& [key, wanted] : wanted_)
        if (wanted.tier == 0 && wanted.job != 0)
            return true;
    return false;
}

void ThumbLoader::setStoreDelay(int ms)
{
    storeDelay_->setInterval(ms);
}

void ThumbLoader::storeSoon()
{
    if (unstored_.empty() || onScreenPending()) {
        storeDelay_->stop();
        return;
    }
    // A batch under way goes on as each write ends.
    if (stores_.empty() && !storeDelay_->isActive())
        storeDelay_->start();
}

void ThumbLoader::storeDecoded()
{
    if (unstored_.empty() || onScreenPending())
        return;
    // A few at a time, each holding its decoded picture until it is written: a folder's worth
    // waiting behind the pages ahead would hold pictures that the cache has let go.
    const std::size_t most = static_cast<std::size_t>(std::max(1, executor_->threadCount()));
    while (stores_.size() < most && !unstored_.empty()) {
        const Unstored next = std::move(unstored_.front());
        unstored_.pop_front();
        const PictureKey key { next.path, PictureKind::Thumbnail };
        const ThumbEntry* entry = cache_.find(key);
        // Gone from the cache, or replaced by another version of the file: the next visit stores it.
        if (!entry || entry->failed() || entry->from != PictureFrom::Photo || entry->stamp != next.stamp
            || !shared_)
            continue;
        // The cells as they are now: a window maximised while its first page decoded wants the
        // thumbnails of the maximised window's cells next time.
        QSize cell = next.cell;
        double ratio = next.pixelRatio;
        const auto wanted = wanted_.find(key);
        if (wanted != wanted_.end() && !wanted->second.cell.isEmpty()) {
            cell = wanted->second.cell;
            ratio = wanted->second.pixelRatio;
        }
        const int size = storedThumbnailSize(entry->photoSize, entry->orientation, cell, ratio);
        if (size == 0)
            continue;
        DecodeJob job;
        job.id = nextJob_++;
        job.rank = rankOf(LoaderClient::Grid) + 1; // after every picture
        job.whenCalm = true;
        job.order = static_cast<int>(job.id);
        job.task = [shared = shared_, path = next.path, stamp = next.stamp, picture = entry->picture,
                       orientation = entry->orientation, photo = entry->photoSize,
                       size](const std::atomic<bool>& cancelled) {
            if (!cancelled.load())
                storeThumbnail(*shared, path, stamp, picture, orientation, photo, size);
        };
        stores_.emplace(job.id, job.cancelled);
        queue_.push(std::move(job));
    }
}

} // namespace pelamira
