#include "thumbs/decode_job.h"

#include "platform/app_error.h"

#include <new>

namespace pelamira {

namespace {

const char kJpegError[] = "JPEG error";

// Decodes the file as the job's kind asks; false when cancelled.
bool decode(const DecodeJob& job, JobReaders& readers, DecodeOutcome& outcome)
{
    if (job.kind == PictureKind::Thumbnail) {
        if (!readers.thumbs.read(job.path, outcome.picture, job.cancelled.get()))
            return false;
        const JpegHeader& header = readers.thumbs.lastHeader();
        outcome.orientation = header.orientation;
        outcome.photoSize = uprightSize(header);
        return true;
    }
    PreviewPicture preview;
    if (!readers.previews.read(job.path, job.target, preview, job.cancelled.get()))
        return false;
    outcome.picture = std::move(preview.picture);
    outcome.photoSize = preview.photoSize;
    outcome.eighths = preview.eighths;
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

} // namespace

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
    if (job.source.isNull()) {
        // Stamped before reading: a file replaced meanwhile is stamped as older than it is and so is
        // read again next time, never the other way round.
        outcome.stamp = fileStamp(job.path);
        try {
            if (!decode(job, readers, outcome)) {
                outcome.cancelled = true;
                return outcome;
            }
            outcome.decoded = true;
        } catch (const AppError& error) {
            outcome.error = error.what();
            outcome.picture = QImage();
            return outcome;
        } catch (const std::bad_alloc&) {
            outcome.error = kJpegError;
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
    }
    if (job.kind == PictureKind::Thumbnail) {
        outcome.stretched = stretch(outcome.picture, job.cell);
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
