#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <memory>

namespace pelamira {

struct InspectToggles;
struct Inspection;

// What the panes controller shows its photos through: one to four panes, each with a photo's name,
// place, burst, categories and picture (or the reason it has none), one of them active. The photo
// panes widget is one; tests give a plain one.
class PanesView {
public:
    virtual ~PanesView() = default;

    // `count` empty panes, fitted, the first one active.
    virtual void setPaneCount(int count) = 0;
    virtual int paneCount() const = 0;
    virtual int activePane() const = 0;
    virtual void setActivePane(int pane) = 0;

    // Another photo in the pane: its name and place ("12 / 348"), without a picture until one is
    // set. The large view shows it fitted; at 100 % a pane of the compare view shows the detail its
    // predecessor showed.
    virtual void showPhoto(int pane, const QString& fileName, const QString& place) = 0;
    virtual void setPlace(int pane, const QString& place) = 0;
    // The photo's burst in the caption ("連拍 2/5", and "最清晰" for the sharpest), or nothing.
    virtual void setBurst(int pane, const QString& burst) = 0;
    virtual void setCategories(int pane, const std::array<QString, 6>& names, const std::array<bool, 6>& ticks) = 0;
    // The pane's picture, upright (of any scale), with the same picture fitted into its area
    // (device pixels; drawn as it is when it has the fitted size) and the photo's own size.
    virtual void setPicture(int pane, const QImage& picture, const QImage& fitted, QSize photoSize) = 0;
    // A smaller picture of the pane's photo (upright) to show until setPicture() gives its own.
    virtual void setStandIn(int pane, const QImage& picture, QSize photoSize) = 0;
    // The pane's photo could not be decoded: the reason is shown in its place.
    virtual void setFailure(int pane, const QString& reason) = 0;
    // How the pane's photo was taken, as its line (empty: its file tells nothing); known from its
    // picture on, forgotten with its photo.
    virtual void setShooting(int pane, const QString& line) = 0;
    // What was measured of the pane's picture (its histogram, clipped areas, edges in focus), shown
    // as the toggles say until the pane shows another photo.
    virtual void setInspection(int pane, std::shared_ptr<const Inspection> inspection) = 0;
    // What every pane shows over its picture.
    virtual void setInspectToggles(const InspectToggles& toggles) = 0;
    // The picture the pane draws its photo from now: its fitted picture, or its picture as it is
    // scaled; null while it has none of its own (a stand-in is none).
    virtual QImage shownPicture(int pane) const = 0;

    virtual bool showsPicture(int pane) const = 0;
    virtual bool showsStandIn(int pane) const = 0;
    virtual const QString& failure(int pane) const = 0;
    // The pane's picture area in device pixels: what its fitted picture must cover.
    virtual QSize pictureArea(int pane) const = 0;
    // The size of the photo the pane shows, as far as it is known.
    virtual QSize photoSize(int pane) const = 0;
    // At 100 % rather than fitted.
    virtual bool actualSize() const = 0;
};

} // namespace pelamira
