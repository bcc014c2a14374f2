#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>

namespace pelamira {

// One photo seen large: fitted into the view in its own proportions on a dark ground, or at 100 %
// (one photo pixel to one screen pixel) and moved by dragging. A strip above names the file and its
// place in the folder, a strip below shows the six categories with their ticks. The view only
// shows and reports; the window decides what a step, a digit or closing does.
class PhotoView : public QWidget {
    Q_OBJECT
public:
    enum class Step { Previous, Next, First, Last };

    explicit PhotoView(QWidget* parent = nullptr);

    // Another photo: its name and place ("12 / 348"); fitted, without a picture until one is set.
    void showPhoto(const QString& fileName, const QString& place);
    void setCategories(const std::array<QString, 6>& names, const std::array<bool, 6>& ticks);
    // The photo's burst, told in the caption strip ("連拍 2/5", and "最清晰" for the sharpest
    // frame); empty for a photo in none.
    void setBurst(const QString& text);
    const QString& burst() const { return burst_; }
    // The shown photo's picture, upright (of any scale), with the same picture fitted into the view
    // (device pixels; drawn as it is when it has the fitted size) and the photo's own size.
    void setPicture(const QImage& picture, const QImage& fitted, QSize photoSize);
    // A smaller picture of the shown photo (upright) to show until setPicture() gives its own.
    void setStandIn(const QImage& picture, QSize photoSize);
    // The picture shown is a stand-in.
    bool showsStandIn() const { return standIn_; }
    // The shown photo could not be decoded: the reason is shown in its place.
    void setFailure(const QString& reason);

    // 100 % rather than fitted.
    bool actualSize() const { return actual_; }
    // Switches between fitted and 100 %, keeping the photo's point under `around` (view
    // coordinates) where it is; ignored while no picture is shown.
    void toggleActualSize(QPointF around);
    // The area the photo is fitted into, in device pixels.
    QSize pictureArea() const;
    // Where the photo is drawn now, in view coordinates (empty while there is no picture).
    QRectF photoRect() const;

    const QString& fileName() const { return fileName_; }
    const QString& place() const { return place_; }
    const QString& failure() const { return failure_; }
    const std::array<QString, 6>& categoryNames() const { return names_; }
    const std::array<bool, 6>& ticks() const { return ticks_; }

signals:
    void stepRequested(pelamira::PhotoView::Step step);
    void closeRequested();
    // A digit key, 0 to 6.
    void categoryKeyPressed(int digit);
    // What the picture must cover changed: the view's size, or 100 %.
    void targetChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The part of the view below the caption strip and above the category strip.
    QRect area() const;
    QRectF fittedRect() const;
    // Keeps the photo at 100 % over the area: centred along a side that fits, else no gap at its edges.
    void clampOffset();
    void paintPicture(QPainter& painter);
    void paintFailure(QPainter& painter);
    void paintStrips(QPainter& painter);
    void updateCursor();

    QString fileName_;
    QString place_;
    QString burst_;
    QString failure_;
    std::array<QString, 6> names_;
    std::array<bool, 6> ticks_ {};
    QImage picture_;
    QImage fitted_;
    QSize photoSize_;
    bool standIn_ = false;
    bool actual_ = false;
    // At 100 %: the photo's top left corner relative to the area's, in view coordinates.
    QPointF offset_;
    bool dragging_ = false;
    QPointF dragStart_;
    QPointF offsetAtDragStart_;
};

} // namespace pelamira
