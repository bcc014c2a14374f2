#include "thumbs/decode_job.h"

#include "thumbs/camera_header.h"
#include "thumbs/stand_in_picture.h"

#include "formats/photo_file.h"
#include "formats/raw_names.h"
#include "platform/app_error.h"

#include <chrono>
#include <cmath>
#include <new>
#include <tuple>

#include <time.h>

namespace pelamira {

namespace {

double threadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Notes in `spent` the calling thread's CPU time from its making to its end, however the scope is left.
struct ThreadCpuSpan {
    double& spent;
    const double start = threadCpuMs();
    ~ThreadCpuSpan() { spent = threadCpuMs() - start; }
};

// The orientation that turns an upright picture back as the photo stores it.
int storedOrientation(int orientation)
{
    if (orientation == 6)
        return 8;
    if (orientation == 8)
        return 6;
    return orientation;
}

// Decodes the file as the job's kind asks; false when cancelled. The thread's CPU time in it is
// noted in the outcome, whether it ends, is cancelled or throws.
bool decode(const DecodeJob& job, JobReaders& readers, DecodeOutcome& outcome)
{
    const ThreadCpuSpan span { outcome.decodeCpuMs };
    if (job.kind == PictureKind::Thumbnail) {
        if (!readers.thumbs.read(job.path, outcome.picture, job.cancelled.get(), job.scoreSharpness))
            return false;
        const JpegHeader& header = readers.thumbs.lastHeader();
        outcome.orientation = header.orientation;
        outcome.sharpness = readers.thumbs.lastSharpness();
        outcome.photoSize = uprightSize(header);
        return true;
    }
    PreviewPicture preview;
    if (!readers.previews.read(job.path, job.target, preview, job.cancelled.get()))
        return false;
    outcome.picture = std::move(preview.picture);
    outcome.photoSize = preview.photoSize;
    outcome.eighths = preview.eighths;
    outcome.shooting = std::move(preview.shooting);
    return true;
}

QImage stretch(const QImage& picture, QSize size)
{
    if (size.isEmpty() || picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    if (picture.size() == size)
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// What the shared cache and the photo's header offer before a decode: a stored thumbnail or a
// failure entry (true: the outcome is complete), or the camera's own picture as a stand-in.
bool lookFirst(const DecodeJob& job, DecodeOutcome& outcome)
{
    const std::optional<FileStamp> stamp = fileStamp(job.path);
    if (!stamp)
        return false; // the decode tells why
    if (job.shared) {
        if (auto message = job.shared->failure(job.path, *stamp)) {
            outcome.stamp = stamp;
            outcome.error = std::move(*message);
            outcome.from = PictureFrom::Stored;
            return true;
        }
    }
    CameraHeader header;
    if (!readCameraHeader(job.path, header))
        return false;
    const QSize photo = uprightSize({ header.width, header.height, header.orientation, {}, {} });
    if (job.shared) {
        const QSize needed = neededUpright(job.cell, job.pixelRatio, header.orientation, photo);
        if (const int size = SharedThumbnails::sizeCovering(photo, needed)) {
            const QImage stored = job.shared->find(job.path, *stamp, size, needed, photo);
            if (!stored.isNull()) {
                // Drawn as the decoded picture would be: as the photo stores it.
                outcome.stamp = stamp;
                outcome.picture = upright(stored, storedOrientation(header.orientation));
                outcome.photoSize = photo;
                outcome.orientation = header.orientation;
                outcome.from = PictureFrom::Stored;
                outcome.decoded = true;
                return true;
            }
        }
    }
    // Painted only to be replaced at once: the photo itself comes as soon.
    if (!header.thumbnail.empty() && !(job.pace && job.pace->withinAFrame(stamp->size))) {
        QImage standIn = cameraStandIn(header.thumbnail, QSize(header.width, header.height));
        if (!standIn.isNull()) {
            outcome.stamp = stamp;
            outcome.picture = std::move(standIn);
            outcome.photoSize = photo;
            outcome.orientation = header.orientation;
            outcome.from = PictureFrom::Camera;
            outcome.decoded = true;
            return true;
        }
    }
    return false;
}

// The shared cache's part after a decode: the failure entry of a photo that cannot be read. (A
// thumbnail waits for a job of its own: the size it is made at follows the cells as they are once
// the page is shown, and it is written when nothing on screen waits for the cores.)
std::function<void()> storeInSharedCache(const DecodeJob& job, const DecodeOutcome& outcome)
{
    if (!job.shared || job.kind != PictureKind::Thumbnail || !outcome.stamp || outcome.cancelled
        || outcome.from != PictureFrom::Photo || outcome.error.empty() || !outcome.broken)
        return {};
    return [shared = job.shared, path = job.path, stamp = *outcome.stamp, error = outcome.error] {
        shared->storeFailure(path, stamp, error);
    };
}

} // namespace

QSize neededUpright(QSize cell, double pixelRatio, int orientation, QSize photo)
{
    const double ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    const QSize needed(static_cast<int>(std::ceil(std::max(cell.width(), 0) * ratio - 1e-9)),
        static_cast<int>(std::ceil(std::max(cell.height(), 0) * ratio - 1e-9)));
    const QSize stretched = orientation >= 5 && orientation <= 8 ? needed.transposed() : needed;
    // Upright and whole the photo may need more than stretched in one direction (a tall cell).
    return stretched.expandedTo(uprightFit(photo, needed));
}

QSize uprightFit(QSize photo, QSize cell)
{
    if (photo.isEmpty() || cell.isEmpty())
        return {};
    return photo.scaled(cell, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QTransform orientationTransform(int orientation, QSize stored)
{
    const qreal w = stored.width();
    const qreal h = stored.height();
    switch (orientation) {
    case 2:
        return QTransform(-1, 0, 0, 1, w, 0);
    case 3:
        return QTransform(-1, 0, 0, -1, w, h);
    case 4:
        return QTransform(1, 0, 0, -1, 0, h);
    case 5:
        return QTransform(0, 1, 1, 0, 0, 0);
    case 6:
        return QTransform(0, 1, -1, 0, h, 0);
    case 7:
        return QTransform(0, -1, -1, 0, h, w);
    case 8:
        return QTransform(0, -1, 1, 0, 0, w);
    default:
        return QTransform();
    }
}

QImage fitToCell(const QImage& stored, QSize cell, PictureFit fit, int orientation, QSize photo)
{
    if (fit == PictureFit::Stretch || cell.isEmpty() || stored.isNull() || stored.width() <= 0
        || stored.height() <= 0)
        return stretch(stored, cell);
    const bool turned = orientation >= 5 && orientation <= 8;
    if (photo.isEmpty())
        photo = turned ? stored.size().transposed() : stored.size();
    const QSize fitted = uprightFit(photo, cell);
    // Scaled as stored, then turned: the turn of the small picture costs next to nothing.
    return upright(stretch(stored, turned ? fitted.transposed() : fitted), orientation);
}

int storedThumbnailSize(QSize photo, int orientation, QSize cell, double pixelRatio)
{
    if (photo.isEmpty() || cell.isEmpty())
        return 0;
    return SharedThumbnails::sizeCovering(photo, neededUpright(cell, pixelRatio, orientation, photo));
}

bool storeThumbnail(const SharedThumbnails& shared, const std::string& path, const FileStamp& stamp,
    const QImage& picture, int orientation, QSize photo, int size)
{
    const QSize target = SharedThumbnails::thumbnailSize(photo, size);
    const bool turned = orientation >= 5 && orientation <= 8;
    const QSize stored = turned ? target.transposed() : target;
    // Only what the picture holds: a picture smaller than the thumbnail is not stored.
    if (size == 0 || picture.isNull() || picture.width() + 1 < stored.width()
        || picture.height() + 1 < stored.height())
        return false;
    // Scaled as stored, then turned: the turn of the small picture costs next to nothing.
    QImage small = picture.size() == stored
        ? picture
        : picture.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return shared.store(path, stamp, upright(std::move(small), orientation), photo, size);
}

std::function<void()> runDecodeJob(
    const DecodeJob& job, JobReaders& readers, const std::function<void(DecodeOutcome)>& deliver)
{
    DecodeOutcome outcome = runDecodeJob(job, readers);
    if (job.task) {
        deliver(std::move(outcome));
        return {};
    }
    const DecodeOutcome kept = outcome; // pictures are shared, not copied
    deliver(std::move(outcome));
    return storeInSharedCache(job, kept);
}

DecodeOutcome runDecodeJob(const DecodeJob& job, JobReaders& readers)
{
    DecodeOutcome outcome;
    outcome.id = job.id;
    outcome.path = job.path;
    outcome.kind = job.kind;
    if (job.cancelled->load()) {
        outcome.cancelled = true;
        return outcome;
    }
    if (job.task) {
        job.task(*job.cancelled);
        return outcome;
    }
    if (!job.checks.empty()) {
        for (const StampCheck& check : job.checks)
            if (fileStamp(check.key.path) != check.stamp)
                outcome.stale.push_back(check);
        return outcome;
    }
    const auto makeThumbnail = [&job, &outcome] {
        std::tie(outcome.cell, outcome.fit) = job.aim ? job.aim->get() : std::pair { job.cell, job.fit };
        outcome.stretched
            = fitToCell(outcome.picture, outcome.cell, outcome.fit, outcome.orientation, outcome.photoSize);
    };
    if (job.source.isNull() && job.kind == PictureKind::Thumbnail && job.lookFirst
        && lookFirst(job, outcome)) {
        if (outcome.error.empty())
            makeThumbnail();
        return outcome;
    }
    if (job.source.isNull()) {
        // Stamped before reading: a file replaced meanwhile is stamped as older than it is and so is
        // read again next time, never the other way round.
        outcome.stamp = fileStamp(job.path);
        const auto started = std::chrono::steady_clock::now();
        try {
            if (!decode(job, readers, outcome)) {
                outcome.cancelled = true;
                return outcome;
            }
            outcome.decoded = true;
            // A raw file's size says nothing of its preview's decode.
            if (job.pace && outcome.stamp && !isRawFileName(job.path)) {
                const std::chrono::duration<double, std::milli> took
                    = std::chrono::steady_clock::now() - started;
                job.pace->note(outcome.stamp->size, took.count());
            }
        } catch (const AppError& error) {
            outcome.error = error.what();
            outcome.broken = outcome.error == kPhotoBroken || outcome.error == kPhotoWrongFormat;
            outcome.picture = QImage();
            return outcome;
        } catch (const std::bad_alloc&) {
            outcome.error = kPhotoBroken;
            outcome.picture = QImage();
            return outcome;
        }
        if (job.cancelled->load()) {
            outcome.cancelled = true;
            return outcome;
        }
    } else {
        outcome.picture = job.source;
        outcome.photoSize = job.photoSize;
        outcome.eighths = job.eighths;
        outcome.shooting = job.shooting;
        outcome.orientation = job.orientation;
    }
    if (job.kind == PictureKind::Thumbnail) {
        makeThumbnail();
    } else {
        // A picture for the view reaches it unstretched first (the view draws it plainly scaled
        // meanwhile): the smooth stretch follows as a job of its own, so the photo is seen a
        // stretch sooner.
        const QSize fitted = previewFit(outcome.photoSize, job.target.view);
        if (!outcome.decoded || outcome.picture.size() == fitted)
            outcome.stretched = stretch(outcome.picture, fitted);
    }
    return outcome;
}

} // namespace pelamira
