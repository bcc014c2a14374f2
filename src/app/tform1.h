#pragma once

#include "grid/draw_grid.h"
#include "photos/page.h"
#include "photos/page_walk.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/settings_place.h"
#include "platform/qt/termination_watch.h"
#include "platform/timer.h"
#include "session/sorting_session.h"
#include "thumbs/burst_scanner.h"
#include "thumbs/thumb_loader.h"
#include "view/panes_controller.h"
#include "view/photo_panes.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QHelpEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class QWheelEvent;

namespace pelamira {

class BevelPanel;
class FolderWatch;
class Preferences;

// The main window: its controls, the state of the run, and every event handler.
class TForm1 : public QWidget, private PanesHost {
    Q_OBJECT
public:
    // programPath locates AppDir and, through settingsPlace(), the settings file and the first
    // folder. Throws AppError when the settings file exists but cannot be read. Thumbnails are
    // decoded by the executor (one thread per core when none is given).
    TForm1(Dialogs& dialogs, const std::string& programPath, QWidget* parent = nullptr,
        std::unique_ptr<DecodeExecutor> executor = nullptr);
    TForm1(Dialogs& dialogs, const std::string& programPath, SettingsPlace place, QWidget* parent = nullptr,
        std::unique_ptr<DecodeExecutor> executor = nullptr);
    ~TForm1() override;

    // Controls, by their layout names.
    BevelPanel* Panel1;
    BevelPanel* Panel2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QSpinBox* SpinEdit1;
    QSpinBox* SpinEdit2;
    QLabel* Label1;
    QLabel* Label7;
    QLabel* Label8;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox6;
    DrawGrid* DrawGrid1;

    // The review filter's control in the top bar: what it lets through, and a menu to change it.
    QToolButton* FilterButton = nullptr;
    // Beside the copy button: the ticks also written into the shots' XMP sidecars (D17), and the
    // menu that moves the shots of a category, or the unticked, into the folder's "_rejected".
    QCheckBox* XmpBox = nullptr;
    QToolButton* MoveButton = nullptr;

    // State of the run. The folder, its photos and its selection are the session's; PageStart is
    // the place, in the photos the grid shows, of the top-left cell's photo.
    std::unique_ptr<IniFile> SettingsIni;
    std::string AppDir;
    bool ActivatedOnce = false;
    std::int32_t PageStart = 0;

    // Handlers.
    void FormCreate();
    void FormActivate();
    void FormClose();
    // The window closes, as when the user closes it, when the watch reports that the program is
    // asked to end (a logout, a shutdown, Ctrl+C in its terminal): the settings and the work are saved.
    void closeWhenAsked(TerminationWatch& watch);
    void FormPaint();
    void FormWindowStateChange();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void SpinEdit1Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBox6Click();
    void DrawGrid1Click();
    void DrawGrid1DrawCell(DrawGrid& sender, int aCol, int aRow, const QRect& aRect, QPainter& canvas);
    void DrawGrid1SelectCell(int aCol, int aRow, bool& canSelect);
    void ShowAppException(const std::exception& error);

    // Helpers.
    void LoadJpgList(const std::string& pattern);
    void ResizeGrid();
    void ClearThumbnails();

    // Opens a folder handed over from outside (a drop, the command line) as the open button does
    // with a chosen one; a path that is no folder is refused with a message (AppError) and changes
    // nothing.
    void openGivenFolder(const std::string& path);
    // The folder named on the command line, opened right after the first activation.
    void openFolderAtStart(const std::string& path);

    // The six category controls, category 1 first.
    std::array<QLineEdit*, 6> categoryEdits() const;
    std::array<QCheckBox*, 6> categoryBoxes() const;
    // The sorting session: the folder, its photos, selection, counts, history and filter.
    SortingSession& session() { return *session_; }
    const SortingSession& session() const { return *session_; }
    // Photo index of the grid's current cell (-1 past the photos a filter shows).
    int currentPhotoIndex() const;
    // Photo index of a cell of the page shown.
    long long cellPhoto(int col, int row) const;
    // The page as the grid shows it: PageStart and the grid's own counts.
    Page gridPage() const;
    // Decodes the thumbnails; tests wait for it to be idle.
    ThumbLoader& thumbLoader() { return *thumbLoader_; }
    // What the loader holds for the picture of the page's cell at `slot` (its place on the page,
    // reading order), or null.
    const ThumbEntry* cellPicture(int slot) const;
    // The caption of cell (col, row): the photo key, then "_" and the file name when a photo is there.
    std::string cellCaption(int col, int row) const;
    // Photos per category in the open folder, and the badge that shows each count in its name box.
    const CategoryCounts& categoryCounts() const { return session_->counts(); }
    QLabel* countLabel(int category) const;
    // What the grid says while there are no photos to show.
    static QString emptyGridHint();
    // The tip over cell (col, row): the photo's full file name, then the grid's keys.
    QString cellToolTip(int col, int row) const;

    // Finds the folder's bursts and the sharpest frame of each (null before FormCreate).
    BurstScanner& burstScanner() { return *burstScanner_; }
    // B: the current photo's burst becomes the grid's range (its part on the page shown), so that
    // a digit ticks the whole burst.
    void sweepBurst();
    // Where a cell's burst signs go: the band along its bottom edge, the sharpest frame's star in
    // its top-right corner; and the band's colour for a burst.
    static QRect burstBandRect(const QRect& cell);
    static QRect sharpestStarRect(const QRect& cell);
    static QColor burstColour(int burst);
    // The sign of a shot with raw files ("RAW CR2"), at the left under the caption's line, and its
    // fill; empty text for a shot without raw files.
    static QString rawSignText(const Shot& shot);
    static QRect rawSignRect(const QRect& cell, const QString& text);
    static QColor rawSignColour() { return QColor(20, 90, 160); }
    static constexpr int kBurstBandHeight = 5;

    // Which screen shows: the grid, one photo large, photos compared, or one photo large over the
    // compare view. The panes controller keeps what the views show.
    Screen screen() const { return panes_ ? panes_->screen() : Screen::Grid; }
    // The view of one photo seen large, over the grid and the top bar. It shows the photo of the
    // grid's current cell: stepping in the view moves the grid's current cell (and page, as the page
    // buttons do), so the check boxes and everything that works on the current photo work on the
    // photo seen.
    PhotoPanes* photoView() const { return photoView_; }
    bool photoViewOpen() const { return panes_ && panes_->photoShown(); }
    // Opens the view on the current cell's photo (nothing when the cell has none).
    void openPhotoView();
    // Back to the grid (or the compare view it was opened from), where the photo last seen is the
    // selected cell.
    void closePhotoView();

    // The compare view: two to four photos side by side, over the grid and the top bar like the large
    // view. The grid's current cell follows its active photo, so the boxes and the digits work on the
    // photo chosen there.
    PhotoPanes* compareView() const { return compareView_; }
    bool compareViewOpen() const { return screen() == Screen::Compare; }
    // The photos of the panes, the active one at compareView()->activePane().
    const std::vector<long long>& comparedPhotos() const { return panes_->comparedPhotos(); }
    // Opens it on the swept range (its first four photos; a burst swept by B: its sharpest
    // frames), or without one on comparePhotosFor() the current photo; nothing when that gives
    // fewer than two photos.
    void openCompareView();
    // Back to the grid with the active photo's cell current and the swept range as it was, when
    // the active photo is one of its corners (or lies in a swept burst).
    void closeCompareView();
    // Says, in the bottom bar, that the folder is sorted in another window and only looked at
    // here (hidden otherwise).
    QLabel* readOnlyNotice() const { return readOnlyNotice_; }
    // Says, in the bottom bar for a few seconds, that a tick was refused because its photo's file
    // is gone from the folder (hidden otherwise).
    QLabel* tickNotice() const { return tickNotice_; }
    // While the folder is only looked at: takes it over once the other window has left it (run
    // every second by a timer).
    void pollFolderLock();

    // A: the grid's pictures stretched over their cells as the files store them, or turned upright
    // and shown whole in their proportions on the cell's background; remembered in the preferences.
    PictureFit gridPictureFit() const { return gridFit_; }
    void switchPictureForm();

    // The choices of the additions, from the user's preferences file (the window's place ...).
    Preferences& preferences() { return *preferences_; }
    // The least size at which no control of the bars runs into another and the grid keeps room.
    QSize layoutMinimumSize() const;

    // The clock and timer that time the saves after changes (tests give a manual one).
    void setSaveTimer(std::unique_ptr<Timer> timer);
    // Where the saves after changes are written (a thread of their own; tests give their own).
    void setSaveWriter(std::unique_ptr<BackgroundWork> writer);
    // The state folder's records and recovery copies of the selections.
    const StateStore& stateStore() const { return session_->store(); }

    // Review passes: the grid shows only the photos of the filter (parts as with Ctrl+1 ... Ctrl+6
    // and Ctrl+0; again to take a part away), and changes of ticks and names are taken back and
    // made again.
    void setFilter(const PhotoFilter& filter);
    void toggleFilter(int category);
    void undoChange();
    void redoChange();

    // The sidecars box: on, the ticks of every shot go into its XMP sidecars from now on (kept in
    // the preferences), and the user is offered to write the whole folder's now.
    void XmpBoxClick();
    // Writes the sidecars of every shot of the folder, showing the progress (D9) while the writer
    // works on its thread; returns when all are written.
    void writeAllSidecars();
    // The tip over the sidecars box: where and what it writes.
    QString xmpBoxToolTip() const;
    // Where the sidecars are written and on which clock (tests give their own).
    void setSidecarWork(std::unique_ptr<Timer> timer, std::unique_ptr<BackgroundWork> writer);
    // Moves every shot of category n (1 ... 6), or with 0 the unticked ones, into the folder's
    // "_rejected" after a confirmation that names the count; Ctrl+Z moves them back.
    void moveShotsAside(int category);
    // The menu of the move's entries, each telling what it moves (filled when it opens).
    QMenu* moveMenu() const;
    // Shift+Delete: the menu at the current cell.
    void popUpMoveMenu();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void buildTabOrder();
    void placeRightAnchored();
    // The window opens where it was left (inside the screen, never too small) and remembers it.
    void loadPreferences();
    // Writes the preferences file; a failed write loses the choices only for the next run (this one
    // keeps them, and the close tries again).
    void savePreferences();
    void restoreWindowPlace();
    void rememberWindowPlace();
    void restorePictureForm();
    // Draws the cell's picture in the grid's form; `devicePixels` is the cell in the screen's pixels.
    void drawCellPicture(QPainter& canvas, const QRect& cell, const ThumbEntry& entry, QSize devicePixels);
    // A folder opens again at the photo that was current when it was left.
    void rememberLastPhoto();
    // False when no photo of the folder is remembered.
    bool showLastPhoto();
    // The window's caption: the folder and its number of photos.
    void writeCaption();
    // The open folder is watched: photos copied in, deleted or renamed show as they come.
    void watchFolder();
    // F5, and the watch: the folder is listed again; ticks, history and the current photo stay
    // with their files (told as at an opening when ticks moved or went).
    void relistFolder();
    // Leaves the current folder (its work saved) and opens the folder, as the open button does.
    void openFolder(const std::string& folder);
    // Runs the steps of opening the folder in SourceDir, from loading its selection file on.
    void openSelectionAndShowFolder();
    // While a folder opens (its questions run the event loop), no other opening starts: the last
    // folder asked for meanwhile opens right after it.
    struct Opening {
        TForm1& form;
        explicit Opening(TForm1& opened)
            : form(opened)
        {
            form.opening_ = true;
        }
        ~Opening()
        {
            form.opening_ = false;
            form.runFolderAfterOpening();
        }
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;
    };
    void runFolderAfterOpening();
    // The folder named on the command line, when it is one; for a path that is none, `refusal`
    // gets what to tell once the remembered folder is shown.
    std::optional<std::string> takeFolderAtStart(std::string& refusal);
    void storeBox(int category);
    // The boxes show the current photo's ticks (their handlers kept out of it).
    void showBoxes();
    // No box ticked, nothing stored: a folder without a photo at the current cell.
    void clearBoxes();
    // The name boxes show the session's names (their handlers kept out of it).
    void showNames(const std::array<std::string, 6>& names);
    // The selection was read anew from the folder's file: names, counts, boxes and marks follow.
    void showSelectionAgain();
    // Boxes and names take no input while the folder is only looked at; the notice says why.
    void buildReadOnlyNotice();
    void showReadOnly();
    // Where the bottom bar's notices stand: between the names and the copy button.
    QRect noticeArea() const;
    // Takes out of `photos` those whose files were deleted while the folder was open, and says so
    // when there were any: false when one was taken out.
    bool refuseVanished(std::vector<long long>& photos);
    // Photos whose ticks changed: their marks, the counts, the boxes and an open view follow.
    void ticksChanged(const std::vector<long long>& photos);
    // Saving the selection as it is made.
    void keepSelection();
    // Shows what the user must hear of a save: trouble once while it lasts, and, with `ifLost`,
    // every time the work could be kept nowhere. False in that case.
    bool tellSaved(const SelectionKeeper::Saved& saved, const char* ifLost);
    void movePage(QPushButton* button, int direction);
    // Shows the page starting at `start` as the page buttons do, with the grid's current cell.
    void showPage(std::int32_t start);

    // Keyboard filing: digits tick through the boxes, keys walk on past the grid's edges.
    void buildKeyboard();
    // After a control of the bars did its work, the keys are the grid's (the view's, when open).
    void keysToGrid();
    bool showCellToolTip(const QHelpEvent& event);
    void wheelPages(const QWheelEvent& event);
    bool gridKeyDown(QKeyEvent& event);
    void gridEdgeKey(int key);
    void walk(PageWalk::Key key);
    // The photos of the grid's selected cells, the current cell's last.
    std::vector<long long> selectedPhotos() const;
    // Digit 1 ... 6 toggles its category on the selected photos, 0 clears all six.
    void fileByKey(int digit);

    // Counts shown beside the category names.
    void buildCountLabels();
    void showCounts();
    void fitNameBeside(QLineEdit* edit, int badgeWidth);
    // The filter's control: its text and menu.
    void buildFilterButton();
    void showFilter();
    void placeFilterButton();
    void showReplayed(const SortingSession::Replayed& replayed);
    // Takes back or makes again the last step: shots moved aside come and go with the list.
    void replayChange(bool forward);
    // Where the grid stands before the session's list changes as a whole (a listing, a move): the
    // list shown, the current photo's file name and the current cell's place.
    struct ListedPlace {
        std::vector<std::string> before;
        std::string currentName;
        long long cellPosition = 0;
    };
    ListedPlace listedPlace() const;
    // The list changed: the grid, the counts and the current photo (by its name) follow.
    void showListedAgain(const ListedPlace& place);
    // A progress box of the window's, shown at once, with no cancel button (D9).
    static void setUpProgress(QProgressDialog& progress);
    // While thousands of files move (a few seconds), the pointer says the window is at work.
    struct WaitCursor {
        WaitCursor();
        ~WaitCursor();
        WaitCursor(const WaitCursor&) = delete;
        WaitCursor& operator=(const WaitCursor&) = delete;
    };
    void buildSidecarControls();
    void restoreSidecarSettings();
    void placeSidecarControls();
    void fillMoveMenu();
    // A short notice in the bottom bar, for a few seconds: in green for work done, in the red of
    // kRefusalColour for a tick refused.
    static constexpr char kDoneColour[] = "#1b5e20";
    static constexpr char kRefusalColour[] = "#b00000";
    void showNotice(const QString& text, const char* colour = kDoneColour);
    // Makes the photo at the place of the shown list the current cell: on the page shown when it is
    // there (unless `newPage`), else on the whole page that holds it.
    void showPosition(long long position, bool newPage);
    // Makes the photo the current cell, lifting a filter that hides it.
    void bringPhotoBack(long long photo);
    void drawEmptyGridHint(DrawGrid& grid, QPainter& canvas);
    // The size in the screen's own pixels of a picture drawn into a cell of `cell` logical pixels.
    QSize pictureSize(QSize cell) const;
    // Tells the loader which pictures the page needs now, and which pages ahead.
    void requestThumbnails();
    void scheduleThumbnailRequest();
    void pictureArrived(
        const std::string& path, long long position, const QImage& picture, const QImage& stretched);
    void pictureFailed(const std::string& path, long long position, const std::string& message);
    // A broken photo of the shown page, reported once per opening of its folder, together with the
    // others of the page.
    void noteFailure(long long position, const std::string& path, const std::string& message);
    void reportFailures();
    // The cell that shows the photo on the page shown.
    bool cellOfPhoto(long long photo, const std::string& path, int& col, int& row) const;
    // Writes the page label for the page shown now.
    void writePageLabel();
    // The page label is as wide as the label of the last page shown now needs (at least as
    // designed), and the bar's controls make room for it.
    int pageLabelWidth() const;
    void fitPageLabel();
    // The filter button is as wide as its text needs, within the room the bar leaves it.
    int filterButtonWidth(const QString& text) const;
    void runHandler(const std::function<void()>& handler);
    // The photo panes: the large view and the compare view, and their controller.
    void buildPanes();
    // The views show the names, ticks and bursts as they are now.
    void showViewCategories()
    {
        if (panes_)
            panes_->showCategories();
    }
    bool opensPhotoView(QEvent* event);
    QRect photoViewGeometry() const;
    // What the panes controller asks of the window.
    long long gridPhoto() const override { return currentPhotoIndex(); }
    void showPositionInGrid(long long position) override { showPhotoInGrid(position); }
    GridRange gridRange() const override;
    void putBackGridRange(const GridRange& range) override;
    void collapseGridRange() override;
    void screenChanged(Screen screen) override;
    std::array<QString, 6> categoryNames() const override;
    QString burstText(long long photo) const override;
    void tickPhotos(int digit, std::vector<long long> photos) override;
    void gridPicturesChanged() override { requestThumbnails(); }
    void inspectTogglesChanged(const InspectToggles& toggles) override;
    // The least widths at which each bar holds its controls in one row, as designed; below them
    // the bar takes a second row.
    int topBarOneRowWidth() const;
    int bottomBarOneRowWidth() const;
    // Where the names and their boxes end, from the left of the bottom bar.
    int namesRight() const;
    bool bottomBarTwoRows() const;
    // Makes the photo the grid's current cell, moving the page by whole pages when it is elsewhere.
    void showPhotoInGrid(long long index);
    // Bursts: the scanner follows the folder and the page shown; the cells and the view show them.
    void buildBursts();
    // The grid's tooltip: the keys and the signs, with the burst gap in use.
    QString gridKeys() const;
    // Opens the burst scanner on the session's photo list when it has another; false when there
    // is nothing to follow.
    bool openBurstList();
    void followBursts();
    void drawBurstSigns(long long photo, const QRect& cell, QPainter& canvas);
    void drawRawSign(long long photo, const QRect& cell, QPainter& canvas);

    // The compare view.
    std::vector<long long> photosToCompare() const;
    // The photos to compare with `current` when no range is swept: it and the next photo shown
    // (the one before at the end).
    std::vector<long long> comparePhotosFor(long long current) const;
    // Frames of one burst, up to four, the sharpest first, then the others by their scores
    // (unscored ones last, in their order).
    std::vector<long long> sharpestFrames(std::vector<long long> frames) const;

    Dialogs& dialogs_;
    std::unique_ptr<Preferences> preferences_;
    std::string programPath_;
    SettingsPlace place_;
    bool firstShowDone_ = false;
    std::optional<std::string> folderAtStart_;
    bool opening_ = false;
    std::optional<std::string> folderAfterOpening_;
    bool folderShown_ = false;

    std::unique_ptr<DecodeExecutor> executor_;
    std::unique_ptr<ThumbLoader> thumbLoader_;
    // Gone before the loader, whose threads run its work.
    std::unique_ptr<BurstScanner> burstScanner_;
    // The saves' clock outlives the session, whose schedule runs on it.
    std::unique_ptr<Timer> saveTimer_;
    std::unique_ptr<Timer> sidecarTimer_;
    std::unique_ptr<SortingSession> session_;
    // Goes before the session: a save still being written is waited for, not heard.
    std::unique_ptr<BackgroundWork> saveWriter_;
    std::unique_ptr<BackgroundWork> sidecarWriter_;
    bool thumbRequestScheduled_ = false;
    // The part of a wheel turn over the grid not yet used for a page.
    int wheelRest_ = 0;
    QSize requestedCell_;
    PictureFit gridFit_ = PictureFit::Stretch;
    struct Failure {
        long long position;
        std::string fileName;
        std::string message;
    };
    std::set<long long> reportedFailures_;
    std::vector<Failure> pendingFailures_;
    bool reportScheduled_ = false;
    bool reporting_ = false;

    PhotoPanes* photoView_ = nullptr;
    PhotoPanes* compareView_ = nullptr;
    std::unique_ptr<PanesController> panes_;

    std::array<QLabel*, 6> countLabels_ {};

    FolderWatch* folderWatch_ = nullptr;
    QLabel* readOnlyNotice_ = nullptr;
    QTimer* lockPoll_ = nullptr;
    QLabel* tickNotice_ = nullptr;
    QTimer* tickNoticeTimer_ = nullptr;
};

} // namespace pelamira
