#include "view/inspector.h"

#include "thumbs/thumb_loader.h"

#include <algorithm>
#include <limits>

namespace pelamira {

namespace {

std::size_t markBytes(const Inspection& inspection)
{
    return static_cast<std::size_t>(inspection.marks.sizeInBytes());
}

} // namespace

Inspector::Inspector(ThumbLoader& loader, QObject* parent)
    : QObject(parent)
    , loader_(loader)
    , mailbox_(std::make_shared<Mailbox<Inspector>>(this))
{
    connect(&loader_, &ThumbLoader::sideJobEnded, this, &Inspector::jobEnded);
}

Inspector::~Inspector()
{
    mailbox_->close();
    for (auto& [key, pending] : pending_)
        pending.cancelled->store(true);
}

std::shared_ptr<const Inspection> Inspector::find(const QImage& picture, InspectParts parts) const
{
    if (picture.isNull())
        return nullptr;
    const qint64 key = picture.cacheKey();
    for (const auto& [kept, inspection] : kept_)
        if (kept == key)
            return (inspection->parts & parts) == parts ? inspection : nullptr;
    return nullptr;
}

void Inspector::want(std::vector<Want> wanted)
{
    std::erase_if(wanted, [](const Want& w) { return w.picture.isNull() || w.parts == 0; });
    // What is being measured and wanted no more stops (a fast step leaves nothing behind it).
    for (auto it = pending_.begin(); it != pending_.end();) {
        const bool still = std::any_of(wanted.begin(), wanted.end(), [&](const Want& w) {
            return w.picture.cacheKey() == it->first && (it->second.parts & w.parts) == w.parts;
        });
        if (still) {
            ++it;
        } else {
            it->second.cancelled->store(true);
            it = pending_.erase(it);
        }
    }
    wanted_ = std::move(wanted);
    for (const Want& w : wanted_) {
        const qint64 key = w.picture.cacheKey();
        const auto kept = std::find_if(kept_.begin(), kept_.end(), [key](const auto& k) { return k.first == key; });
        if (kept != kept_.end()) {
            // The wanted go to the front, last to be dropped.
            kept_.splice(kept_.begin(), kept_, kept);
            if ((kept_.front().second->parts & w.parts) == w.parts)
                continue;
        }
        if (pending_.count(key) == 0)
            start(w);
    }
    trim();
}

void Inspector::start(const Want& w)
{
    const qint64 key = w.picture.cacheKey();
    InspectParts parts = w.parts;
    // A measure kept with fewer parts is made again whole: one pass serves them all.
    for (const auto& [kept, inspection] : kept_)
        if (kept == key)
            parts |= inspection->parts;
    DecodeJob job;
    job.rank = 0; // the view's work
    job.tier = w.tier;
    // After the pictures of the same tier: a neighbour is measured once it is decoded.
    job.order = std::numeric_limits<int>::max();
    auto cancelled = job.cancelled;
    job.task = [mailbox = mailbox_, key, picture = w.picture, parts, cancelled](const std::atomic<bool>& stop) {
        std::optional<Inspection> measured = inspectPicture(picture, parts, &stop);
        if (!measured)
            return;
        mailbox->post([key, cancelled, inspection = std::make_shared<const Inspection>(std::move(*measured))](
                          Inspector& to) mutable { to.arrived(key, cancelled.get(), std::move(inspection)); });
    };
    const std::uint64_t id = loader_.addSideJob(std::move(job));
    pending_[key] = Pending { id, parts, std::move(cancelled) };
}

void Inspector::arrived(
    qint64 key, const std::atomic<bool>* job, std::shared_ptr<const Inspection> inspection)
{
    const auto pending = pending_.find(key);
    // A measure stopped meanwhile, or replaced by one of more parts: it is not the one waited for.
    if (pending == pending_.end() || pending->second.cancelled.get() != job)
        return;
    pending_.erase(pending);
    std::erase_if(kept_, [key](const auto& k) { return k.first == key; });
    kept_.emplace_front(key, std::move(inspection));
    trim();
    emit inspected(key);
}

void Inspector::jobEnded(std::uint64_t job)
{
    const auto pending = std::find_if(
        pending_.begin(), pending_.end(), [job](const auto& p) { return p.second.job == job; });
    if (pending == pending_.end())
        return;
    // Ended without a measure: stopped by someone else (a new folder stops all side work). What is
    // still wanted is asked for again.
    const qint64 key = pending->first;
    pending_.erase(pending);
    for (const Want& w : wanted_)
        if (w.picture.cacheKey() == key && !find(w.picture, w.parts)) {
            start(w);
            return;
        }
}

void Inspector::trim()
{
    const auto isWanted = [this](qint64 key) {
        return std::any_of(wanted_.begin(), wanted_.end(), [key](const Want& w) { return w.picture.cacheKey() == key; });
    };
    std::size_t bytes = 0;
    std::size_t count = 0;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (isWanted(it->first)) {
            ++it;
            continue;
        }
        bytes += markBytes(*it->second);
        ++count;
        if (count > kKeptMeasures || bytes > kKeptMarkBytes)
            it = kept_.erase(it);
        else
            ++it;
    }
}

} // namespace pelamira
