#include "thumbs/thumb_loader.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>

namespace pelamira {

ThumbLoader::ThumbLoader(std::unique_ptr<DecodeExecutor> executor, std::size_t budgetBytes, QObject* parent)
    : QObject(parent)
    , executor_(std::move(executor))
    , cache_(ThumbCache::pictureBudget(budgetBytes, executor_->threadCount()))
{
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
    queue_.close();
    executor_->stop();
}

bool ThumbLoader::served(const ThumbWant& item, const ThumbEntry* entry) const
{
    return entry && (entry->failed() || item.cell.isEmpty() || entry->stretched.size() == item.cell);
}

DecodeJob ThumbLoader::makeJob(const std::string& path, const Wanted& wanted, const QImage& source)
{
    DecodeJob job;
    job.id = nextJob_++;
    job.path = path;
    job.source = source;
    job.cell = wanted.cell;
    job.tier = wanted.tier;
    job.order = wanted.order;
    jobs_[job.id] = Running { path, job.cancelled, source.isNull() };
    return job;
}

void ThumbLoader::want(std::uint64_t list, std::vector<ThumbWant> items)
{
    list_ = list;
    long long first = std::numeric_limits<long long>::max();
    long long end = std::numeric_limits<long long>::min();
    for (const auto& item : items) {
        if (item.tier == 0) {
            first = std::min(first, item.position);
            end = std::max(end, item.position + 1);
        }
    }
    if (first > end)
        first = end = 0;
    cache_.setFocus(list, first, end);

    std::unordered_map<std::uint64_t, DecodeJob> waiting;
    for (auto& job : queue_.drain())
        waiting.emplace(job.id, std::move(job));

    std::unordered_map<std::string, Wanted> next;
    std::vector<DecodeJob> queued;
    int order = 0;
    for (auto& item : items) {
        if (next.count(item.path))
            continue;
        Wanted wanted { item.position, item.tier, order++, item.cell, 0 };
        const ThumbEntry* entry = cache_.find(item.path);
        if (entry) {
            // A file changed on disk since it was decoded is decoded again.
            if (entry->stamp != fileStamp(item.path)) {
                cache_.erase(item.path);
                entry = nullptr;
            } else {
                cache_.place(item.path, { list, item.position });
            }
        }
        if (!served(item, entry)) {
            const auto before = wanted_.find(item.path);
            const std::uint64_t earlier = before == wanted_.end() ? 0 : before->second.job;
            const auto waitingJob = waiting.find(earlier);
            if (earlier != 0 && waitingJob != waiting.end()) {
                if (waitingJob->second.cell == item.cell
                    && (entry != nullptr) == !waitingJob->second.source.isNull()) {
                    DecodeJob job = std::move(waitingJob->second);
                    job.tier = wanted.tier;
                    job.order = wanted.order;
                    wanted.job = job.id;
                    queued.push_back(std::move(job));
                    waiting.erase(waitingJob);
                }
            } else if (const auto runningJob = jobs_.find(earlier);
                       earlier != 0 && runningJob != jobs_.end() && (runningJob->second.decodes || entry)) {
                // Already running: its outcome is still wanted (and stretched again if the cell changed).
                wanted.job = earlier;
            }
            if (wanted.job == 0) {
                DecodeJob job = makeJob(item.path, wanted, entry ? entry->picture : QImage());
                wanted.job = job.id;
                queued.push_back(std::move(job));
            }
        }
        next.emplace(item.path, wanted);
    }
    nextOrder_ = order;

    for (const auto& [id, job] : waiting)
        jobs_.erase(id);
    for (auto& [id, job] : jobs_) {
        const auto it = next.find(job.path);
        if (it == next.end() || it->second.job != id)
            job.cancelled->store(true);
    }
    wanted_ = std::move(next);
    queue_.assign(std::move(queued));
    countShown();
}

void ThumbLoader::wantAlso(std::uint64_t list, ThumbWant item)
{
    if (list != list_ || wanted_.count(item.path))
        return;
    Wanted wanted { item.position, item.tier, nextOrder_++, item.cell, 0 };
    const ThumbEntry* entry = cache_.find(item.path);
    if (!served(item, entry)) {
        DecodeJob job = makeJob(item.path, wanted, entry ? entry->picture : QImage());
        wanted.job = job.id;
        queue_.push(std::move(job));
    }
    wanted_.emplace(item.path, wanted);
    countShown();
}

bool ThumbLoader::pending(const std::string& path) const
{
    const auto it = wanted_.find(path);
    return it != wanted_.end() && it->second.job != 0;
}

void ThumbLoader::receive(DecodeOutcome outcome)
{
    const auto running = jobs_.find(outcome.id);
    if (running == jobs_.end())
        return;
    jobs_.erase(running);
    if (outcome.decoded)
        ++decodeCount_;
    const auto it = wanted_.find(outcome.path);
    if (outcome.cancelled || it == wanted_.end() || it->second.job != outcome.id) {
        // A result nobody waits for any more: the page or the folder changed meanwhile.
        countShown();
        return;
    }
    Wanted& wanted = it->second;
    wanted.job = 0;
    const ThumbPlace place { list_, wanted.position };
    if (!outcome.error.empty()) {
        cache_.put(outcome.path, ThumbEntry { outcome.stamp, {}, {}, outcome.error }, place);
        emit pictureFailed(outcome.path, wanted.position, outcome.error);
        countShown();
        return;
    }
    if (outcome.decoded)
        cache_.put(outcome.path, ThumbEntry { outcome.stamp, outcome.picture, outcome.stretched, {} }, place);
    else
        cache_.putStretched(outcome.path, outcome.picture, outcome.stretched);
    if (!wanted.cell.isEmpty() && outcome.stretched.size() != wanted.cell) {
        // The cell changed size while the job ran.
        DecodeJob job = makeJob(outcome.path, wanted, outcome.picture);
        wanted.job = job.id;
        queue_.push(std::move(job));
    }
    emit pictureReady(outcome.path, wanted.position, outcome.picture, outcome.stretched);
    countShown();
}

void ThumbLoader::countShown()
{
    const int before = shownPending_;
    shownPending_ = 0;
    for (const auto& [path, wanted] : wanted_)
        if (wanted.tier == 0 && wanted.job != 0)
            ++shownPending_;
    if (before > 0 && shownPending_ == 0)
        emit shownDone();
}

} // namespace pelamira
