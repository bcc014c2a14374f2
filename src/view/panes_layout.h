#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <array>

namespace pelamira {

// Where the photo panes lie and where each photo is drawn in its pane: one pane over the whole view
// (the large view), two side by side, three or four as two rows of two (the compare view); each
// photo fitted in its pane, or all of them at 100 % (one photo pixel to one device pixel) around the
// same relative point and moved together, one of them moved alone when the camera moved between
// frames. View coordinates, as the widget's.
class PanesLayout {
public:
    static constexpr int kMaxPanes = 4;
    // The room around each pane (for the active one's frame) and the heights of its two strips.
    struct Strips {
        int frame;
        int caption;
        int category;
    };
    // Those of the compare view; the large view's single pane has no frame and taller strips.
    static constexpr Strips kSeveral { 4, 24, 26 };
    static constexpr Strips kOne { 0, 28, 30 };
    static constexpr int kFrame = kSeveral.frame;
    static constexpr int kCaptionHeight = kSeveral.caption;
    static constexpr int kCategoryHeight = kSeveral.category;

    explicit PanesLayout(Strips strips = kSeveral)
        : strips_(strips)
    {
    }
    const Strips& strips() const { return strips_; }

    // The view's size and device pixel ratio; at 100 % each photo's point at its area's centre stays
    // there, fitted photos are fitted anew.
    void setSize(QSize size);
    void setRatio(qreal ratio);
    QSize size() const { return size_; }
    // One to four panes, all fitted, without photos.
    void setPaneCount(int count);
    int paneCount() const { return count_; }

    // The whole pane (its strips included), its caption strip, its picture area, its category strip.
    QRect paneRect(int pane) const;
    QRect captionRect(int pane) const;
    QRect pictureRect(int pane) const;
    QRect categoryRect(int pane) const;
    // The picture area in device pixels: what a fitted picture must cover.
    QSize pictureArea(int pane) const;
    // The pane whose rectangle holds the point, or -1.
    int paneAt(QPointF point) const;

    // The photo shown in the pane has this upright size (empty: none known yet). At 100 %, a photo
    // that replaces another shows the relative point that lay at the pane's centre at the centre;
    // the first photo of a pane after a zoom shows the zoom's point where it was asked.
    void setPhotoSize(int pane, QSize photo);
    QSize photoSize(int pane) const { return panes_[index(pane)].photo; }

    bool actualSize() const { return actual_; }
    // Fitted: every pane at 100 % around the relative point of the photo under `point` in `pane`
    // (a point outside the photo counts as its nearest edge; a pane without a photo size asks for
    // its centre). At 100 %: all fitted again. Nothing while no pane knows its photo's size.
    void toggleActualSize(int pane, QPointF point);
    // At 100 %: every pane's photo moved by `delta`, each kept over its area.
    void panAll(QPointF delta);
    // At 100 %: the pane's photo alone moved by `delta`.
    void panOne(int pane, QPointF delta);

    // Where the pane's photo is drawn (empty while its size is unknown).
    QRectF photoRect(int pane) const;
    // The part of the pane's photo seen, in photo pixels.
    QRectF visibleRect(int pane) const;

private:
    struct Pane {
        QSize photo;
        // At 100 %: the photo's top left corner relative to the picture area's.
        QPointF offset;
        bool placed = false;
    };
    static std::size_t index(int pane) { return static_cast<std::size_t>(pane); }
    QSizeF actualSizeOf(int pane) const;
    QRectF fittedRect(int pane) const;
    // Puts the photo's relative point `relative` at `at` (relative to the picture area).
    void place(int pane, QPointF relative, QPointF at);
    void clamp(int pane);

    Strips strips_;
    QSize size_;
    qreal ratio_ = 1.0;
    int count_ = 2;
    bool actual_ = false;
    // The last zoom: the relative point and where it was put, for panes whose size comes later.
    QPointF zoomRelative_;
    QPointF zoomAt_;
    std::array<Pane, kMaxPanes> panes_ {};
};

} // namespace pelamira
