#pragma once

#include "view/category_chips.h"
#include "view/inspect_toggles.h"
#include "view/key_table.h"
#include "view/panes_layout.h"
#include "view/panes_view.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

namespace pelamira {

struct Histogram;
struct Inspection;

// Photos seen large: one over the whole view (the large view) or two to four side by side (the
// compare view; PanesLayout places them), fitted in their own proportions on a dark ground, or at
// 100 % and moved by dragging, all panes together. Each pane names its file and place in a strip
// above and shows the six categories with their ticks in a strip below; in the compare view one
// pane is active and framed. The panes only show and report; what a step, a digit, opening or
// closing does is decided by their controller, through the window.
//
// Over each picture, as the toggles say: the photo's shooting data in a band along the picture's
// bottom edge, its histogram in the picture area's top right corner with the shares of clipped
// pixels below it, and the clipped pixels and edges in focus painted solid over the picture, fitted
// and at 100 %. The caption names the toggles that are on; nothing is drawn over the strips.
class PhotoPanes : public QWidget, public PanesView {
    Q_OBJECT
public:
    // One: the large view, always one pane. Several: the compare view.
    enum class Role { One, Several };

    explicit PhotoPanes(Role role, QWidget* parent = nullptr);
    Role role() const { return role_; }

    void setPaneCount(int count) override;
    int paneCount() const override { return layout_.paneCount(); }
    int activePane() const override { return active_; }
    void setActivePane(int pane) override;

    void showPhoto(int pane, const QString& fileName, const QString& place) override;
    void setPlace(int pane, const QString& place) override;
    void setBurst(int pane, const QString& burst) override;
    void setCategories(int pane, const std::array<QString, 6>& names, const std::array<bool, 6>& ticks) override;
    void setPicture(int pane, const QImage& picture, const QImage& fitted, QSize photoSize) override;
    void setStandIn(int pane, const QImage& picture, QSize photoSize) override;
    void setFailure(int pane, const QString& reason) override;
    void setShooting(int pane, const QString& line) override;
    void setInspection(int pane, std::shared_ptr<const Inspection> inspection) override;
    void setInspectToggles(const InspectToggles& toggles) override;
    QImage shownPicture(int pane) const override;

    bool showsPicture(int pane = 0) const override { return !slot(pane).picture.isNull(); }
    bool showsStandIn(int pane = 0) const override { return slot(pane).standIn; }
    const QString& failure(int pane = 0) const override { return slot(pane).failure; }
    QSize pictureArea(int pane = 0) const override { return layout_.pictureArea(pane); }
    QSize photoSize(int pane = 0) const override { return layout_.photoSize(pane); }
    bool actualSize() const override { return layout_.actualSize(); }

    const QString& fileName(int pane = 0) const { return slot(pane).fileName; }
    const QString& place(int pane = 0) const { return slot(pane).place; }
    const QString& burst(int pane = 0) const { return slot(pane).burst; }
    const std::array<QString, 6>& categoryNames(int pane = 0) const { return slot(pane).names; }
    const std::array<bool, 6>& ticks(int pane = 0) const { return slot(pane).ticks; }
    const QString& shooting(int pane = 0) const { return slot(pane).shooting; }
    const std::shared_ptr<const Inspection>& inspection(int pane = 0) const { return slot(pane).inspection; }
    const InspectToggles& inspectToggles() const { return toggles_; }
    // The caption's words for the toggles on (empty with none on), or their keys.
    QString togglesText(bool byKeys = false) const;
    // The colours painted over clipped highlights, clipped shadows and edges in focus.
    static const QColor kHighlightMark;
    static const QColor kShadowMark;
    static const QColor kPeakMark;
    // Where the pane's photo is drawn now, in view coordinates (empty while there is no picture).
    QRectF photoRect(int pane = 0) const { return layout_.photoRect(pane); }
    const PanesLayout& layout() const { return layout_; }
    // Fitted and 100 % in turn, around the point under `around` in `pane` (view coordinates).
    void toggleActualSize(int pane, QPointF around);
    void toggleActualSize(QPointF around) { toggleActualSize(0, around); }

signals:
    // A key of the table pressed in the panes, for the controller to carry out: a digit, a step, a
    // closing, the active photo large. Keys that the panes handle themselves (Z, Tab) are not told.
    void keyPressed(pelamira::KeyAction action, int argument);
    // A double click on a pane: the large view closes, the compare view opens the pane's photo large.
    void doubleClicked();
    void activePaneChanged(int pane);
    // What the pictures must cover changed: the panes' size, or 100 %.
    void targetChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Pane {
        QString fileName;
        QString place;
        QString burst;
        QString failure;
        std::array<QString, 6> names;
        std::array<bool, 6> ticks {};
        QImage picture;
        QImage fitted;
        bool standIn = false;
        QString shooting;
        bool shootingKnown = false;
        std::shared_ptr<const Inspection> inspection;
        // The histogram as last drawn, and the measure it was drawn for.
        QImage histogramPicture;
        // The measure it was drawn for: held weakly, so that a new measure at a freed one's address is
        // never taken for it.
        std::weak_ptr<const Inspection> histogramFor;
    };
    // Sizes of the painting that differ between the large view and the compare view.
    struct Style {
        int margin;
        int captionFont;
        int chipFont;
        int chipGap;
        int chipInset;
        qreal chipRadius;
        // The label inside a chip: its room at the left and right.
        int labelLeft;
        int labelRight;
        int failureSide;
        int failureFont;
        int failureGap;
    };
    KeyPlace keyPlace() const { return role_ == Role::One ? KeyPlace::LargeView : KeyPlace::Compare; }
    const Pane& slot(int pane) const;
    Pane& slot(int pane);
    void cycleActive(int direction);
    // Z: around the pointer when it lies over a pane's picture, else the active pane's centre.
    void zoomAtPointer();
    void paintPane(QPainter& painter, int pane);
    void paintPicture(QPainter& painter, int pane);
    void paintFailure(QPainter& painter, int pane);
    void paintStrips(QPainter& painter, int pane);
    // The overlays over the picture area.
    void paintMarks(QPainter& painter, int pane);
    void paintHistogram(QPainter& painter, int pane, QRect& corner);
    // The histogram's curves on their translucent ground, of the size in device independent pixels.
    static QImage histogramPicture(const Histogram& histogram, QSize size, qreal ratio);
    void paintShares(QPainter& painter, int pane, const QRect& below);
    void paintShooting(QPainter& painter, int pane);
    // Whether the pane draws its fitted picture as it is (rather than its picture scaled).
    bool drawsFitted(int pane) const;
    void paintActiveFrame(QPainter& painter);
    // The chips of the category strip, in this view's sizes.
    CategoryChips::Style chipStyle() const;
    void updateCursor();

    Role role_;
    Style style_;
    PanesLayout layout_;
    std::array<Pane, PanesLayout::kMaxPanes> panes_;
    InspectToggles toggles_;
    int active_ = 0;
    enum class Drag { None, All, One };
    Drag drag_ = Drag::None;
    int dragPane_ = -1;
    QPointF dragLast_;
};

} // namespace pelamira
