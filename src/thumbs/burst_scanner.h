#pragma once

#include "bursts/burst_candidates.h"
#include "bursts/burst_facts.h"
#include "bursts/burst_grouping.h"
#include "platform/background_work.h"
#include "platform/qt/mailbox.h"
#include "platform/timer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <cstdint>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelamira {

class ThumbLoader;

// Finds a folder's bursts with the loader's decoding threads, as side jobs placed after the shown
// page's thumbnails: the kept facts (BurstStore) first, then every photo's capture time (those
// around the shown photos before the pages ahead, the rest after them), and the sharpness of every
// photo of a burst that touches the shown photos. Hashes come from the thumbnails as the loader
// decodes them. Results come back to this object's thread, where the bursts are grouped anew and
// changed() is emitted. What was found is kept in the state folder, so that a folder opened again
// reads nothing of a photo whose file is unchanged: written on a thread of the scanner's own a
// second after the first result not yet written (so a program that is killed loses at most that
// second's work), and at once when the folder is left or the scanner ends.
class BurstScanner : public QObject {
    Q_OBJECT
public:
    // Side jobs' places among the loader's work: after every thumbnail of the shown page (whose
    // orders count from 0), before the pages ahead (tiers 1 and 2) for what the page needs.
    static constexpr int kAfterShown = 1 << 30;
    static constexpr int kLaterTier = 3;
    // Photos whose capture times one job reads.
    static constexpr int kBatch = 128;

    // stateRoot: the state folder (BurstStore's root); empty keeps nothing.
    BurstScanner(
        ThumbLoader& loader, std::string stateRoot, BurstSettings settings = {}, QObject* parent = nullptr);
    ~BurstScanner() override;

    // Starts on the folder's photos (full paths, in list order) of photo list `list`; what was
    // found for an earlier list is dropped and its work cancelled.
    void open(std::uint64_t list, std::string folder, std::vector<std::string> paths);
    std::uint64_t list() const { return list_; }
    // The photos shown now (indices into the list): their bursts are scored first.
    void show(std::vector<long long> photos);
    // A thumbnail decoded from the photo (not a camera's stand-in): its hash is taken. The
    // scanner hears the loader's thumbnails itself.
    void thumbnailDecoded(const std::string& path, long long photo, const QImage& picture);
    // A thumbnail's decode scored the file of that stamp on its way (the loader tells this
    // itself): the photo needs no scoring of its own.
    void sharpnessMeasured(
        std::uint64_t list, long long position, const std::string& path, const FileStamp& stamp, double score);
    // The grouping's settings (the gap between frames); the bursts are grouped anew.
    void setSettings(const BurstSettings& settings);
    const BurstSettings& settings() const { return settings_; }

    const BurstGrouping& grouping() const { return grouping_; }
    std::optional<BurstGrouping::Place> placeOf(long long photo) const;
    // Whether the photo scores highest in its burst among the frames scored so far.
    bool isSharpest(long long photo) const;
    // The photos of the photo's burst, first to last; empty when it belongs to none.
    std::vector<long long> burstPhotos(long long photo) const;
    // The clock of the writes of what was found (tests give a manual one) ...
    void setSaveTimer(std::unique_ptr<Timer> timer);
    // ... and where they are written (a thread of the scanner's own; tests give their own).
    void setWriter(std::unique_ptr<BackgroundWork> writer);
    // Facts found are written this long after the first of them that is not written yet.
    static constexpr std::int64_t kSaveDelayMs = 1000;

    // What is known of a photo (for tests and the benchmark).
    const PhotoFacts* facts(long long photo) const;
    // Side jobs of this scanner waiting or running, and a regrouping waiting for its pause.
    int busy() const { return busy_ + (regroupScheduled_ ? 1 : 0); }

signals:
    // Bursts, places or the sharpest frames have changed.
    void changed();

private:
    struct Scanned {
        int photo = 0;
        PhotoFacts facts;
    };

    void addJob(int tier, int order, std::function<void(const std::atomic<bool>&)> work);
    // Runs `deliver` on this object's thread, when it is still there and on the same list.
    static void post(const std::shared_ptr<Mailbox<BurstScanner>>& mailbox, std::uint64_t generation,
        std::function<void()> deliver);
    void factsLoaded(std::shared_ptr<const BurstFacts> kept);
    void planHeaders();
    void headersRead(const std::vector<Scanned>& scanned);
    void scored(int photo, std::optional<FileStamp> stamp, std::optional<double> score);
    void regroupSoon();
    void regroup();
    void planScores();
    // Writes the facts found since the last write a while from now, on the writer's thread.
    void saveSoon();
    void saveNow();
    // Keeps the photo's facts, for this run and (through the next save) the next ones.
    void keep(const std::string& name, const PhotoFacts& facts);
    // The facts of the folder being left (or of the last one, at the end) are written now.
    void saveBeforeLeaving();
    std::string nameOf(int photo) const;

    ThumbLoader& loader_;
    std::string stateRoot_;
    BurstSettings settings_;
    std::shared_ptr<Mailbox<BurstScanner>> mailbox_;
    std::uint64_t list_ = 0;
    std::uint64_t generation_ = 0;
    std::string folder_;
    std::shared_ptr<const std::vector<std::string>> paths_ = std::make_shared<const std::vector<std::string>>();
    // The photos that can belong to a burst, for the thumbnails' decodes (shared with the loader).
    std::shared_ptr<BurstCandidates> candidates_ = std::make_shared<BurstCandidates>();
    std::vector<PhotoFacts> facts_;
    std::vector<bool> headerKnown_;
    BurstFacts kept_;
    std::shared_ptr<const BurstFacts> loaded_;
    // The saves' own copy of the kept facts, touched only by the writer (one write at a time), and
    // the facts kept since the last write began: a write brings its copy up to date and writes it.
    std::shared_ptr<BurstFacts> saved_;
    std::vector<std::pair<std::string, PhotoFacts>> unsaved_;
    bool factsLoaded_ = false;
    std::vector<long long> shown_;
    std::set<int> scoring_; // queued or running, or failed for good
    // Set to spare a queued scoring whose photo was scored by its thumbnail's decode meanwhile.
    std::unordered_map<int, std::shared_ptr<std::atomic<bool>>> spare_;
    // Scores from thumbnails that came before the photo's header was read.
    std::unordered_map<int, std::pair<FileStamp, double>> early_;
    BurstGrouping grouping_;
    std::vector<int> sharpest_; // by burst; -1 while none is scored
    bool regroupScheduled_ = false;
    // The grouping goes over the whole folder: while a big folder's headers come in batch after
    // batch, it waits after each run long enough to take at most a tenth of the window's time.
    QElapsedTimer lastRegroup_;
    qint64 regroupPauseMs_ = 0;
    std::unique_ptr<Timer> saveTimer_;
    std::unique_ptr<BackgroundWork> writer_;
    bool saveDue_ = false;
    bool saveAgain_ = false;
    int busy_ = 0;
};

} // namespace pelamira
