#pragma once

#include "platform/qt/mailbox.h"
#include "view/picture_inspection.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pelamira {

class ThumbLoader;

// The measures of the pictures the panes show (and of those a step comes to), made on the loader's
// decoding threads, never on the window's, and kept for the last few pictures. A picture is known
// by its QImage::cacheKey(): the same picture shared by the cache and a pane is measured once.
class Inspector : public QObject {
    Q_OBJECT
public:
    explicit Inspector(ThumbLoader& loader, QObject* parent = nullptr);
    ~Inspector() override;

    // A picture to measure for the parts: tier 0 for those shown, higher tiers for those ahead.
    struct Want {
        QImage picture;
        InspectParts parts = 0;
        int tier = 0;
    };
    // Replaces what is wanted: the measures missing are asked of the decoding threads, the shown
    // ones first; those under way that are no longer wanted are stopped.
    void want(std::vector<Want> wanted);
    // The picture's measure, when it holds at least the parts; null while it is to come.
    std::shared_ptr<const Inspection> find(const QImage& picture, InspectParts parts) const;

    // Measures kept beyond those wanted, and what their marks may take.
    static constexpr std::size_t kKeptMeasures = 8;
    static constexpr std::size_t kKeptMarkBytes = std::size_t(160) << 20;
    // Measures asked for and not yet back.
    std::size_t pendingCount() const { return pending_.size(); }

signals:
    // The picture of that cache key has been measured: find() has it now.
    void inspected(qint64 pictureKey);

private:
    struct Pending {
        std::uint64_t job = 0;
        InspectParts parts = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    void start(const Want& want);
    // `job` tells the measure's job by its cancel flag.
    void arrived(qint64 key, const std::atomic<bool>* job, std::shared_ptr<const Inspection> inspection);
    void jobEnded(std::uint64_t job);
    // Drops the oldest measures not wanted beyond the bounds.
    void trim();

    ThumbLoader& loader_;
    std::shared_ptr<Mailbox<Inspector>> mailbox_;
    std::vector<Want> wanted_;
    std::unordered_map<qint64, Pending> pending_;
    // Newest first.
    std::list<std::pair<qint64, std::shared_ptr<const Inspection>>> kept_;
};

} // namespace pelamira
