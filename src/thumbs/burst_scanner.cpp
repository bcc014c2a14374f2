#include "thumbs/burst_scanner.h"

#include "bursts/burst_store.h"
#include "bursts/capture_time_reader.h"
#include "bursts/difference_hash.h"
#include "bursts/sharpness_meter.h"
#include "platform/app_error.h"
#include "platform/paths.h"
#include "platform/qt/qt_timer.h"
#include "platform/qt/thread_background_work.h"
#include "thumbs/thumb_loader.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace pelamira {

namespace {

// Photos this far around the shown ones have their capture times read with the page: a burst
// that runs over the page's edge is then seen whole.
constexpr long long kAround = 64;

} // namespace

BurstScanner::BurstScanner(
    ThumbLoader& loader, std::string stateRoot, BurstSettings settings, QObject* parent)
    : QObject(parent)
    , loader_(loader)
    , stateRoot_(std::move(stateRoot))
    , settings_(settings)
    , mailbox_(std::make_shared<Mailbox<BurstScanner>>(this))
    , saveTimer_(std::make_unique<QtTimer>())
    , writer_(std::make_unique<ThreadBackgroundWork>())
{
    candidates_->setGap(settings_.gapMs);
    loader_.setBurstCandidates(candidates_);
    connect(&loader_, &ThumbLoader::sharpnessMeasured, this, &BurstScanner::sharpnessMeasured);
    // Every thumbnail decoded from its photo gives the photo's picture hash; a camera's stand-in
    // is another picture than the photo's own, whose hash would not compare.
    connect(&loader_, &ThumbLoader::pictureReady, this,
        [this](const std::string& path, long long photo, const QImage& picture, const QImage&) {
            if (const ThumbEntry* entry = loader_.find(path); entry && !entry->provisional())
                thumbnailDecoded(path, photo, picture);
        });
}

BurstScanner::~BurstScanner()
{
    saveBeforeLeaving();
    writer_->finish();
    mailbox_->close();
    loader_.cancelSideJobs();
    loader_.setBurstCandidates(nullptr);
}

void BurstScanner::post(const std::shared_ptr<Mailbox<BurstScanner>>& mailbox, std::uint64_t generation,
    std::function<void()> deliver)
{
    mailbox->post([generation, deliver = std::move(deliver)](BurstScanner& scanner) {
        if (scanner.generation_ == generation)
            deliver();
    });
}

void BurstScanner::addJob(int tier, int order, std::function<void(const std::atomic<bool>&)> work)
{
    DecodeJob job;
    job.rank = 1; // with the grid's pictures
    job.tier = tier;
    job.order = order;
    const std::uint64_t generation = generation_;
    job.task
        = [this, mailbox = mailbox_, generation, work = std::move(work)](const std::atomic<bool>& cancelled) {
              // Only the mailbox is touched here: the scanner may be gone by the time the work ends.
              work(cancelled);
              post(mailbox, generation, [this] { --busy_; });
          };
    ++busy_;
    loader_.addSideJob(std::move(job));
}

void BurstScanner::open(std::uint64_t list, std::string folder, std::vector<std::string> paths)
{
    saveBeforeLeaving();
    loader_.cancelSideJobs();
    ++generation_;
    busy_ = 0;
    list_ = list;
    folder_ = std::move(folder);
    paths_ = std::make_shared<const std::vector<std::string>>(std::move(paths));
    candidates_->open(list, paths_);
    facts_.assign(paths_->size(), PhotoFacts {});
    headerKnown_.assign(paths_->size(), false);
    kept_ = BurstFacts(folder_);
    loaded_.reset();
    saved_.reset();
    unsaved_.clear();
    factsLoaded_ = false;
    scoring_.clear();
    spare_.clear();
    early_.clear();
    grouping_ = BurstGrouping();
    sharpest_.clear();
    const std::uint64_t generation = generation_;
    addJob(0, kAfterShown,
        [this, mailbox = mailbox_, generation, root = stateRoot_, folder = folder_](
            const std::atomic<bool>&) {
            auto kept = std::make_shared<BurstFacts>(
                root.empty() ? BurstFacts(folder) : BurstStore(root).load(folder));
            // The copies for the window's thread and for the saves are made here, off it.
            auto own = std::make_shared<BurstFacts>(*kept);
            auto saved = std::make_shared<BurstFacts>(*kept);
            post(mailbox, generation, [this, kept, own, saved] {
                kept_ = std::move(*own);
                saved_ = saved;
                factsLoaded(kept);
            });
        });
}

void BurstScanner::show(std::vector<long long> photos)
{
    shown_ = std::move(photos);
    if (factsLoaded_)
        planScores();
}

void BurstScanner::setSettings(const BurstSettings& settings)
{
    settings_ = settings;
    candidates_->setGap(settings_.gapMs);
    regroupSoon();
}

std::string BurstScanner::nameOf(int photo) const
{
    return afterLastSeparator((*paths_)[static_cast<std::size_t>(photo)]);
}

void BurstScanner::factsLoaded(std::shared_ptr<const BurstFacts> kept)
{
    loaded_ = std::move(kept);
    factsLoaded_ = true;
    planHeaders();
    saveSoon();
}

void BurstScanner::planHeaders()
{
    const long long count = static_cast<long long>(paths_->size());
    long long low = count;
    long long high = -1;
    for (long long photo : shown_) {
        low = std::min(low, photo - kAround);
        high = std::max(high, photo + kAround);
    }
    const std::uint64_t generation = generation_;
    int order = kAfterShown + 1;
    for (long long first = 0; first < count; first += kBatch) {
        const long long end = std::min(count, first + kBatch);
        const bool nearShown = end > low && first <= high;
        std::vector<std::pair<int, std::string>> batch;
        for (long long photo = first; photo < end; ++photo)
            batch.emplace_back(static_cast<int>(photo), (*paths_)[static_cast<std::size_t>(photo)]);
        addJob(nearShown ? 0 : kLaterTier, order++,
            [this, mailbox = mailbox_, generation, batch = std::move(batch), kept = loaded_](
                const std::atomic<bool>& cancelled) {
                thread_local CaptureTimeReader reader;
                std::vector<Scanned> scanned;
                for (const auto& [photo, path] : batch) {
                    if (cancelled.load())
                        return;
                    const std::optional<FileStamp> stamp = fileStamp(path);
                    if (!stamp)
                        continue;
                    const std::string name = afterLastSeparator(path);
                    const PhotoFacts* known = kept->find(name, *stamp);
                    if (known && known->headerRead) {
                        scanned.push_back({ photo, *known });
                        continue;
                    }
                    PhotoFacts facts;
                    facts.stamp = *stamp;
                    facts.headerRead = true;
                    facts.captureTime = reader.read(path);
                    scanned.push_back({ photo, facts });
                }
                post(mailbox, generation, [this, scanned = std::move(scanned)] { headersRead(scanned); });
            });
    }
}

void BurstScanner::headersRead(const std::vector<Scanned>& scanned)
{
    std::vector<std::pair<long long, std::optional<std::int64_t>>> times;
    for (const auto& [photo, found] : scanned)
        times.emplace_back(photo, found.captureTime);
    candidates_->known(list_, times);
    for (const auto& [photo, found] : scanned) {
        PhotoFacts& facts = facts_[static_cast<std::size_t>(photo)];
        // A hash taken from the thumbnail meanwhile is the file's as it is now (the thumbnail was
        // stamped alike) unless an earlier header told another stamp.
        const bool sameFile = !headerKnown_[static_cast<std::size_t>(photo)] || facts.stamp == found.stamp;
        const std::optional<std::uint64_t> hash = sameFile ? facts.hash : std::nullopt;
        facts = found;
        if (!facts.hash)
            facts.hash = hash;
        if (const auto early = early_.find(photo); early != early_.end()) {
            if (!facts.sharpness && early->second.first == facts.stamp)
                facts.sharpness = early->second.second;
            early_.erase(early);
        }
        headerKnown_[static_cast<std::size_t>(photo)] = true;
        const std::string name = nameOf(photo);
        if (kept_.find(name, found.stamp) == nullptr || !(*kept_.find(name, found.stamp) == facts))
            keep(name, facts);
    }
    regroupSoon();
    saveSoon();
}

void BurstScanner::thumbnailDecoded(const std::string& path, long long photo, const QImage& picture)
{
    if (photo < 0 || photo >= static_cast<long long>(paths_->size())
        || (*paths_)[static_cast<std::size_t>(photo)] != path || picture.isNull())
        return;
    PhotoFacts& facts = facts_[static_cast<std::size_t>(photo)];
    if (facts.hash) {
        // A picture from a store scored nothing: the scores are planned again without its wait.
        if (!facts.sharpness)
            regroupSoon();
        return;
    }
    const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    facts.hash = differenceHashRgb32(reinterpret_cast<const std::uint32_t*>(rgb.constBits()), rgb.width(),
        rgb.height(), rgb.bytesPerLine());
    if (headerKnown_[static_cast<std::size_t>(photo)]) {
        keep(nameOf(static_cast<int>(photo)), facts);
        saveSoon();
    }
    regroupSoon();
}

void BurstScanner::sharpnessMeasured(
    std::uint64_t list, long long position, const std::string& path, const FileStamp& stamp, double score)
{
    if (list != list_ || position < 0 || position >= static_cast<long long>(paths_->size())
        || (*paths_)[static_cast<std::size_t>(position)] != path)
        return;
    const int photo = static_cast<int>(position);
    const auto index = static_cast<std::size_t>(photo);
    if (!headerKnown_[index]) {
        early_[photo] = { stamp, score };
        return;
    }
    PhotoFacts& facts = facts_[index];
    if (!(facts.stamp == stamp) || facts.sharpness)
        return;
    facts.sharpness = score;
    keep(nameOf(photo), facts);
    if (const auto queued = spare_.find(photo); queued != spare_.end()) {
        queued->second->store(true);
        spare_.erase(queued);
    }
    scoring_.erase(photo);
    regroupSoon();
    saveSoon();
}

void BurstScanner::scored(int photo, std::optional<FileStamp> stamp, std::optional<double> score)
{
    spare_.erase(photo);
    PhotoFacts& facts = facts_[static_cast<std::size_t>(photo)];
    if (facts.sharpness && stamp && *stamp == facts.stamp) {
        // Its thumbnail's decode scored it first.
        scoring_.erase(photo);
        return;
    }
    // A file changed since its header was read is scored again after its header is read anew.
    if (!stamp || !(*stamp == facts.stamp)) {
        scoring_.erase(photo);
        return;
    }
    if (!score)
        return; // a photo that cannot be read stays unscored (and is not tried again)
    facts.sharpness = score;
    keep(nameOf(photo), facts);
    scoring_.erase(photo);
    regroupSoon();
    saveSoon();
}

void BurstScanner::regroupSoon()
{
    if (regroupScheduled_)
        return;
    regroupScheduled_ = true;
    const qint64 wait
        = lastRegroup_.isValid() ? std::max<qint64>(0, regroupPauseMs_ - lastRegroup_.elapsed()) : 0;
    QTimer::singleShot(static_cast<int>(wait), this, [this] {
        regroupScheduled_ = false;
        regroup();
    });
}

void BurstScanner::regroup()
{
    QElapsedTimer clock;
    clock.start();
    std::vector<BurstPhoto> photos(facts_.size());
    std::vector<std::optional<double>> scores(facts_.size());
    for (std::size_t i = 0; i < facts_.size(); ++i) {
        if (headerKnown_[i])
            photos[i].captureTime = facts_[i].captureTime;
        photos[i].hash = facts_[i].hash;
        scores[i] = facts_[i].sharpness;
    }
    BurstGrouping grouping(photos, settings_);
    std::vector<int> sharpest(grouping.bursts().size(), -1);
    for (std::size_t burst = 0; burst < sharpest.size(); ++burst)
        sharpest[burst] = grouping.sharpest(static_cast<int>(burst), scores).value_or(-1);
    // Most regroupings, one after each photo's picture, find what was there (a folder without
    // bursts finds none, as there were none before its first grouping): the marks, and the cells
    // that show them, stay as they are.
    const bool same = grouping.bursts() == grouping_.bursts() && sharpest == sharpest_;
    grouping_ = std::move(grouping);
    sharpest_ = std::move(sharpest);
    planScores();
    if (!same)
        emit changed();
    regroupPauseMs_ = clock.elapsed() * 9;
    lastRegroup_.start();
}

void BurstScanner::planScores()
{
    const std::uint64_t generation = generation_;
    std::set<int> bursts;
    for (long long photo : shown_)
        if (const int burst = grouping_.burstOf(static_cast<int>(photo)); burst >= 0)
            bursts.insert(burst);
    int order = kAfterShown + (1 << 20);
    for (int burst : bursts) {
        const auto& run = grouping_.bursts()[static_cast<std::size_t>(burst)];
        for (int photo = run.first; photo < run.first + run.count; ++photo) {
            const PhotoFacts& facts = facts_[static_cast<std::size_t>(photo)];
            const std::string& path = (*paths_)[static_cast<std::size_t>(photo)];
            // A thumbnail on its way scores the photo as it is decoded; should it come from a
            // store instead, its arrival plans the scores anew.
            if (facts.sharpness || scoring_.contains(photo) || loader_.pending(path))
                continue;
            scoring_.insert(photo);
            auto spare = std::make_shared<std::atomic<bool>>(false);
            spare_[photo] = spare;
            addJob(0, order++,
                [this, mailbox = mailbox_, generation, photo, path, spare](const std::atomic<bool>& cancelled) {
                    if (spare->load())
                        return;
                    thread_local SharpnessMeter meter;
                    const std::optional<FileStamp> stamp = fileStamp(path);
                    std::optional<double> score;
                    try {
                        score = meter.measure(path, &cancelled);
                    } catch (const AppError&) {
                        // Unreadable: the burst's other frames are compared without it.
                    }
                    if (cancelled.load())
                        return;
                    post(mailbox, generation, [this, photo, stamp, score] { scored(photo, stamp, score); });
                });
        }
    }
}

void BurstScanner::keep(const std::string& name, const PhotoFacts& facts)
{
    kept_.forFile(name, facts.stamp) = facts;
    if (!stateRoot_.empty())
        unsaved_.emplace_back(name, facts);
}

void BurstScanner::saveSoon()
{
    // Results come a few at a time: they are written together, a while after the first of them.
    if (stateRoot_.empty() || unsaved_.empty() || !saved_ || saveDue_)
        return;
    saveDue_ = true;
    saveTimer_->start(kSaveDelayMs, [this] {
        saveDue_ = false;
        saveNow();
    });
}

void BurstScanner::saveNow()
{
    if (stateRoot_.empty() || unsaved_.empty() || !saved_)
        return;
    if (writer_->busy()) {
        saveAgain_ = true;
        return;
    }
    // The writer brings the saves' own copy up to date and writes it: a folder's worth of facts is
    // never copied on the window's thread. One write runs at a time, so the copy has one user.
    std::vector<std::pair<std::string, PhotoFacts>> changes;
    changes.swap(unsaved_);
    writer_->run(
        [saved = saved_, changes = std::move(changes), root = stateRoot_] {
            for (const auto& [name, facts] : changes)
                saved->forFile(name, facts.stamp) = facts;
            try {
                BurstStore(root).save(*saved);
            } catch (const AppError&) {
                // Kept facts only spare work: a folder whose facts cannot be written is measured again.
            }
        },
        [this] {
            if (std::exchange(saveAgain_, false))
                saveSoon();
        });
}

void BurstScanner::saveBeforeLeaving()
{
    saveTimer_->stop();
    saveDue_ = false;
    saveAgain_ = false;
    if (stateRoot_.empty() || unsaved_.empty() || !saved_)
        return;
    // The piece still being written is of these facts or of an earlier folder's: this one follows.
    writer_->finish();
    saveNow();
}

void BurstScanner::setSaveTimer(std::unique_ptr<Timer> timer)
{
    saveTimer_->stop();
    saveDue_ = false;
    saveTimer_ = std::move(timer);
    saveSoon();
}

void BurstScanner::setWriter(std::unique_ptr<BackgroundWork> writer)
{
    writer_->finish();
    writer_ = std::move(writer);
}

std::optional<BurstGrouping::Place> BurstScanner::placeOf(long long photo) const
{
    if (photo < 0 || photo >= grouping_.photoCount())
        return std::nullopt;
    return grouping_.placeOf(static_cast<int>(photo));
}

bool BurstScanner::isSharpest(long long photo) const
{
    const auto place = placeOf(photo);
    return place && sharpest_[static_cast<std::size_t>(place->burst)] == photo;
}

std::vector<long long> BurstScanner::burstPhotos(long long photo) const
{
    std::vector<long long> photos;
    if (const auto place = placeOf(photo)) {
        const auto& run = grouping_.bursts()[static_cast<std::size_t>(place->burst)];
        for (int i = run.first; i < run.first + run.count; ++i)
            photos.push_back(i);
    }
    return photos;
}

const PhotoFacts* BurstScanner::facts(long long photo) const
{
    if (photo < 0 || photo >= static_cast<long long>(facts_.size()))
        return nullptr;
    return &facts_[static_cast<std::size_t>(photo)];
}

} // namespace pelamira
