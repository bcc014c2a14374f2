#include "thumbs/decode_job.h"

#include "platform/app_error.h"
#include "thumbs/thumb_reader.h"

#include <new>

namespace pelamira {

namespace {

const char kJpegError[] = "JPEG error";

} // namespace

DecodeOutcome runDecodeJob(const DecodeJob& job, ThumbReader& reader)
{
    DecodeOutcome outcome;
    outcome.id = job.id;
    outcome.path = job.path;
    if (job.cancelled->load()) {
        outcome.cancelled = true;
        return outcome;
    }
    QImage picture = job.source;
    if (picture.isNull()) {
        // Stamped before reading: a file replaced meanwhile is stamped as older than it is and so is
        // read again next time, never the other way round.
        outcome.stamp = fileStamp(job.path);
        try {
            if (!reader.read(job.path, picture, job.cancelled.get())) {
                outcome.cancelled = true;
                return outcome;
            }
            outcome.decoded = true;
        } catch (const AppError& error) {
            outcome.error = error.what();
            return outcome;
        } catch (const std::bad_alloc&) {
            outcome.error = kJpegError;
            return outcome;
        }
        if (job.cancelled->load()) {
            outcome.cancelled = true;
            return outcome;
        }
    }
    outcome.picture = picture;
    if (!job.cell.isEmpty() && !picture.isNull() && picture.width() > 0 && picture.height() > 0)
        outcome.stretched = picture.scaled(job.cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return outcome;
}

} // namespace pelamira
