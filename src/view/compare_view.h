#pragma once

#include "view/compare_layout.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>

namespace pelamira {

// Two to four photos side by side (CompareLayout places them), zoomed and panned together. Each
// pane names its file and place and shows its six categories with their ticks; one pane is active
// and framed. The view only shows and reports; the window decides what a step, a digit, opening
// the large view or closing does.
class CompareView : public QWidget {
    Q_OBJECT
public:
    explicit CompareView(QWidget* parent = nullptr);

    // Two to four empty panes, fitted, the first one active.
    void setPaneCount(int count);
    int paneCount() const { return layout_.paneCount(); }
    int activePane() const { return active_; }
    void setActivePane(int pane);

    // Another photo in the pane: its name and place ("12 / 348"), without a picture until one is set.
    // At 100 % it shows the detail its predecessor showed, once its size is known.
    void showPhoto(int pane, const QString& fileName, const QString& place);
    void setPlace(int pane, const QString& place);
    // The photo's burst in the caption ("連拍 2/5", and "最清晰" for the sharpest), or nothing.
    void setBurst(int pane, const QString& burst);
    void setCategories(int pane, const std::array<QString, 6>& names, const std::array<bool, 6>& ticks);
    // The pane's picture, upright (of any scale), with the same picture fitted into its area (device
    // pixels; drawn as it is when it has the fitted size) and the photo's own size.
    void setPicture(int pane, const QImage& picture, const QImage& fitted, QSize photoSize);
    // A smaller picture of the pane's photo (upright) to show until setPicture() gives its own.
    void setStandIn(int pane, const QImage& picture, QSize photoSize);
    // The pane's photo could not be decoded: the reason is shown in its place.
    void setFailure(int pane, const QString& reason);

    bool showsPicture(int pane) const { return !slot(pane).picture.isNull(); }
    bool showsStandIn(int pane) const { return slot(pane).standIn; }
    const QString& fileName(int pane) const { return slot(pane).fileName; }
    const QString& place(int pane) const { return slot(pane).place; }
    const QString& burst(int pane) const { return slot(pane).burst; }
    const QString& failure(int pane) const { return slot(pane).failure; }
    const std::array<bool, 6>& ticks(int pane) const { return slot(pane).ticks; }

    // The pane's picture area in device pixels: what its fitted picture must cover.
    QSize pictureArea(int pane) const { return layout_.pictureArea(pane); }
    const CompareLayout& layout() const { return layout_; }
    bool actualSize() const { return layout_.actualSize(); }
    // Fitted and 100 % in turn, around the relative point under `around` in `pane`.
    void toggleActualSize(int pane, QPointF around);

signals:
    // C or Escape.
    void closeRequested();
    // Return: the active photo seen large.
    void openRequested();
    // Left (-1) or Right (+1): the active pane's photo replaced by its neighbour.
    void stepRequested(int direction);
    // A digit key, 0 to 6.
    void categoryKeyPressed(int digit);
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
    };
    const Pane& slot(int pane) const;
    Pane& slot(int pane);
    void cycleActive(int direction);
    void paintPane(QPainter& painter, int pane);
    void paintPicture(QPainter& painter, int pane);
    void paintFailure(QPainter& painter, int pane);
    void paintStrips(QPainter& painter, int pane);
    void paintActiveFrame(QPainter& painter);
    void updateCursor();

    CompareLayout layout_;
    std::array<Pane, CompareLayout::kMaxPanes> panes_;
    int active_ = 0;
    enum class Drag { None, All, One };
    Drag drag_ = Drag::None;
    int dragPane_ = -1;
    QPointF dragLast_;
};

} // namespace pelamira
