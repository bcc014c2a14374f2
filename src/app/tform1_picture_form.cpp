#include "app/tform1.h"

#include "platform/preferences.h"

#include <QPainter>

#include <algorithm>

namespace pelamira {

namespace {

// 1: pictures upright and whole; anything else: stretched over the cell.
const char* const kGridUpright = "grid.upright";

} // namespace

void TForm1::restorePictureForm()
{
    loadPreferences();
    const bool upright = preferences_->integer(kGridUpright).value_or(0) == 1;
    gridFit_ = upright ? PictureFit::Upright : PictureFit::Stretch;
}

void TForm1::switchPictureForm()
{
    gridFit_ = gridFit_ == PictureFit::Stretch ? PictureFit::Upright : PictureFit::Stretch;
    if (preferences_) {
        preferences_->setInteger(kGridUpright, gridFit_ == PictureFit::Upright ? 1 : 0);
        savePreferences();
    }
    // The decoded pictures stay; the workers make them anew for the cells in the other form.
    requestThumbnails();
    DrawGrid1->update();
}

void TForm1::drawCellPicture(QPainter& canvas, const QRect& cell, const ThumbEntry& entry, QSize devicePixels)
{
    const bool made = !entry.stretched.isNull() && entry.cell == devicePixels && entry.fit == gridFit_;
    if (gridFit_ == PictureFit::Stretch) {
        // Until the smooth stretch for this size arrives, a quick one.
        canvas.drawImage(QRectF(cell), made ? entry.stretched : entry.picture);
        return;
    }
    // Centred on the cell's background, in whole device pixels so that the picture stays sharp.
    const bool turned = entry.orientation >= 5 && entry.orientation <= 8;
    const QSize photo = !entry.photoSize.isEmpty() ? entry.photoSize
        : turned                                   ? entry.picture.size().transposed()
                                                   : entry.picture.size();
    const QSize fitted = made ? entry.stretched.size() : uprightFit(photo, devicePixels);
    if (fitted.isEmpty())
        return;
    const qreal ratio = devicePixels.width() > 0 ? qreal(devicePixels.width()) / cell.width() : 1.0;
    const QRectF place(cell.left() + (devicePixels.width() - fitted.width()) / 2 / ratio,
        cell.top() + (devicePixels.height() - fitted.height()) / 2 / ratio, fitted.width() / ratio,
        fitted.height() / ratio);
    if (made) {
        canvas.drawImage(place, entry.stretched);
        return;
    }
    // Until the workers' picture for this cell arrives, the decoded one turned and scaled by the
    // painter, without smoothing.
    const QSize upright = turned ? entry.picture.size().transposed() : entry.picture.size();
    canvas.save();
    canvas.setTransform(orientationTransform(entry.orientation, entry.picture.size())
            * QTransform::fromScale(place.width() / upright.width(), place.height() / upright.height())
            * QTransform::fromTranslate(place.left(), place.top()),
        true);
    canvas.drawImage(QPointF(0, 0), entry.picture);
    canvas.restore();
}

} // namespace pelamira
