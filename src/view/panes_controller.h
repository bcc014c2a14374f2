#pragma once

#include "view/inspect_toggles.h"
#include "view/key_table.h"

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelamira {

class Inspector;
class PanesView;
class SortingSession;
class ThumbLoader;
struct ThumbEntry;

// Which screen the window shows: the grid, one photo large, photos compared, or one photo large
// over the compare view it was opened from (and goes back to).
enum class Screen { Grid, Photo, Compare, PhotoOverCompare };

// The grid's swept range as the window keeps it, to put back after the compare view: the page it
// was on, its cells, and a run's slots (a burst swept by B; -1 for a swept block).
struct GridRange {
    std::int32_t pageStart = 0;
    QRect cells;
    int runFirst = -1;
    int runLast = -1;
};

// What the panes controller needs of the window that holds the grid.
class PanesHost {
public:
    virtual ~PanesHost() = default;
    // The photo of the grid's current cell; -1 when it holds none.
    virtual long long gridPhoto() const = 0;
    // Makes the photo at `position` of the photos shown the grid's current cell; its page follows.
    virtual void showPositionInGrid(long long position) = 0;
    // The grid's range, and putting it back when the current cell allows it.
    virtual GridRange gridRange() const = 0;
    virtual void putBackGridRange(const GridRange& range) = 0;
    // The range shrinks to the current cell: the large view files one photo.
    virtual void collapseGridRange() = 0;
    // Another screen shows: the window hides or shows the grid, its bar and the panes, and gives the
    // keys to what is in front.
    virtual void screenChanged(Screen screen) = 0;
    // The texts of the six name boxes.
    virtual std::array<QString, 6> categoryNames() const = 0;
    // The photo's place in its burst ("連拍 2/5  最清晰"), or nothing.
    virtual QString burstText(long long photo) const = 0;
    // A digit pressed over the panes for these photos: 1 ... 6 toggles the category, 0 clears.
    virtual void tickPhotos(int digit, std::vector<long long> photos) = 0;
    // The grid's own pictures are to be asked for again (which it wants depends on the screen).
    virtual void gridPicturesChanged() = 0;
    // A key switched what the panes show over their pictures: the window keeps it for the next run.
    virtual void inspectTogglesChanged(const InspectToggles& toggles) = 0;
};

// The photo panes' state and what they ask for: which photo the large view shows, which photos
// are compared, the grid's range before the compare view, whether the large view sits over the
// compare view; the pictures asked of the loader (the photos shown first, then those a step comes
// to) and shown as they arrive, the thumbnails standing in meanwhile. The large view follows the
// grid's current cell (a step moves the cell, and the page with it); the compare view's active
// photo is made the grid's current cell, so that the boxes and the digits work on it.
//
// Over the pictures the panes show what the toggles ask for: the shooting data read with each
// picture, and what the inspector measures of the pictures shown (and of those a step comes to).
class PanesController {
public:
    PanesController(PanesHost& host, PanesView& one, PanesView& several, SortingSession& session, ThumbLoader& loader);
    ~PanesController();

    // What the panes show over their pictures (the window's remembered toggles, at the start).
    void setInspectToggles(const InspectToggles& toggles);
    const InspectToggles& inspectToggles() const { return toggles_; }
    const Inspector& inspector() const { return *inspector_; }

    Screen screen() const { return screen_; }
    bool photoShown() const { return screen_ == Screen::Photo || screen_ == Screen::PhotoOverCompare; }
    bool compareShown() const { return screen_ == Screen::Compare; }

    // The large view of the grid's current photo (nothing when its cell holds none).
    void openPhoto();
    // Back to the grid, with the photo last seen its current cell; or back to the compare view
    // the large view was opened from.
    void closePhoto();
    void step(PaneStep step);
    // The grid's current photo changed while the large view shows (a filter, a new page): it
    // shows that one.
    void followGrid();
    // The photo the large view shows, -1 while it shows none.
    long long shownPhoto() const { return viewPhoto_; }

    // The compare view of two to four photos; the active pane holds `current` when it is one of them.
    void openCompare(const std::vector<long long>& photos, long long current);
    // Back to the grid, with the active photo's cell current and the range swept before, when that
    // can hold the cell.
    void closeCompare();
    // The active pane's photo replaced by its neighbour among the photos shown (-1, +1).
    void stepPane(int direction);
    void activePaneChanged();
    const std::vector<long long>& comparedPhotos() const { return compared_; }

    // Everything the panes show, and the pictures they want, after a change of folder: the grid.
    void toGrid();
    // Keys and double clicks of the panes.
    void keyPressed(KeyAction action, int argument);
    void doubleClicked();
    // What the pictures must cover changed.
    void targetChanged();

    // The photos the panes show (for the burst scanner to look at first).
    std::vector<long long> shownPhotos() const;
    // Names, ticks, places and bursts shown again.
    void showCategories();
    void showBursts();
    // Pictures from the loader.
    void previewArrived(const std::string& path, long long photo, const ThumbEntry& preview);
    void thumbnailArrived(const std::string& path, long long photo);
    // Asks the loader for the pictures the screen shows and those a step comes to.
    void requestPictures();

private:
    void setScreen(Screen screen);
    QString placeText(long long photo) const;
    void showLargePhoto();
    void showLargeStandIn();
    void showComparePane(int pane);
    void showCompareStandIn(int pane);
    // The grid's current cell becomes the active photo's.
    void followActivePane();
    void requestLargePictures();
    void requestComparePictures();
    void backToCompare();
    void openFromCompare();
    // The measures the toggles need: those known shown at once, the others asked of the inspector
    // (the shown pictures first, then those a step comes to); nothing on the grid or with the
    // toggles off.
    void inspectShown();
    // A measure arrived: the panes showing its picture show it.
    void inspectionArrived(qint64 pictureKey);
    // The picture a neighbour's pane would draw, from the cache; null when none is there.
    QImage aheadPicture(long long photo, QSize area) const;

    PanesHost& host_;
    PanesView& one_;
    PanesView& several_;
    SortingSession& session_;
    ThumbLoader& loader_;
    Screen screen_ = Screen::Grid;
    // The large view's photo and its path (a photo of another list never passes for it).
    long long viewPhoto_ = -1;
    std::string viewPath_;
    std::vector<long long> compared_;
    std::vector<std::string> comparedPaths_;
    GridRange rangeBeforeCompare_;
    InspectToggles toggles_;
    std::unique_ptr<Inspector> inspector_;
};

} // namespace pelamira
