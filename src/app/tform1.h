#pragma once

#include "platform/ini_file.h"
#include "view/photo_view.h"
#include "grid/draw_grid.h"
#include "photos/category_counts.h"
#include "photos/category_names.h"
#include "photos/page.h"
#include "photos/page_walk.h"
#include "photos/save_schedule.h"
#include "photos/select_list.h"
#include "photos/selection_keeper.h"
#include "platform/dialogs.h"
#include "platform/settings_place.h"
#include "platform/qt/termination_watch.h"
#include "platform/timer.h"
#include "thumbs/thumb_loader.h"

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
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace pelamira {

class BevelPanel;

// One thumbnail holder: the picture at its decoded size, the same picture stretched to the cell
// size (made by a decoding thread, so that painting scales nothing), and whether decoding failed
// since the page was last emptied.
struct ThumbSlot {
    QImage picture;
    QImage stretched;
    bool failed = false;
};

// The main window: its controls, the state of the run, and every event handler.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbSlotCount = 21;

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

    // State of the run.
    std::unique_ptr<IniFile> SettingsIni;
    std::string AppDir;
    std::string SourceDir;
    std::vector<std::string> PhotoList;
    pelamira::SelectList SelectList;
    bool ActivatedOnce = false;
    std::int32_t PageStart = 0;
    std::array<ThumbSlot, kThumbSlotCount> ThumbSlots;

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
    void LoadJpgList(const std::string& pattern, std::vector<std::string>& target);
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
    // Photo index of the grid's current cell.
    int currentPhotoIndex() const;
    // The page as the grid shows it: PageStart and the grid's own counts.
    Page gridPage() const;
    // Decodes the thumbnails; tests wait for it to be idle.
    ThumbLoader& thumbLoader() { return *thumbLoader_; }
    // The caption of cell (col, row): the photo key, then "_" and the file name when a photo is there.
    std::string cellCaption(int col, int row) const;
    // Photos per category in the open folder, and the badge that shows each count in its name box.
    const CategoryCounts& categoryCounts() const { return categoryCounts_; }
    QLabel* countLabel(int category) const;
    // What the grid says while there are no photos to show.
    static QString emptyGridHint();

    // The view of one photo seen large, over the grid and the top bar (null until first opened). It
    // shows the photo of the grid's current cell: stepping in the view moves the grid's current
    // cell (and page, as the page buttons do), so the check boxes and everything that works on the
    // current photo work on the photo seen.
    PhotoView* photoView() const { return photoView_; }
    bool photoViewOpen() const;
    // Opens the view on the current cell's photo (nothing when the cell has none).
    void openPhotoView();
    // Back to the grid, where the photo last seen is the current cell.
    void closePhotoView();

    // The clock and timer that time the saves after changes (tests give a manual one).
    void setSaveTimer(std::unique_ptr<Timer> timer);
    // The state folder's records and recovery copies of the selections.
    const StateStore& stateStore() const { return keeper_->store(); }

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

private:
    void buildLayout();
    void placeRightAnchored();
    // Leaves the current folder (its work saved) and opens the folder, as the open button does.
    void openFolder(const std::string& folder);
    // Runs the steps of opening the folder in SourceDir, from loading its selection file on.
    void openSelectionAndShowFolder();
    // Stores the six names under the name keys of the list: the edit texts, or a loaded name's own
    // bytes while its edit still shows it unchanged.
    void writeCategoryNames(pelamira::SelectList& list) const;
    void storeBox(int category);
    // Saving the selection as it is made.
    void keepSelection();
    void selectionChanged();
    void saveSelectionNow();
    // Saves the list into its folder (or a recovery copy) and shows what the user must hear: trouble
    // once while it lasts, and, with `ifLost`, every time the work could be kept nowhere. False in
    // that case.
    bool saveSelection(const std::vector<std::string>& photos, const char* ifLost);
    // Stores one photo's flags; its mark and the counts follow.
    void storeFlags(int index, const CategoryFlags& flags);
    void movePage(QPushButton* button, int direction);
    // Shows the page starting at `start` as the page buttons do, with the grid's current cell.
    void showPage(std::int32_t start);

    // Keyboard filing: digits tick through the boxes, keys walk on past the grid's edges.
    void buildKeyboard();
    bool gridKeyDown(QKeyEvent& event);
    void gridEdgeKey(int key);
    void walk(PageWalk::Key key);
    // The photos of the grid's selected cells, the current cell's last.
    std::vector<int> selectedPhotos() const;
    // Category n of each photo set to `ticked`, through box n as a click would set it.
    void tickThroughBox(int category, bool ticked, const std::vector<int>& photos);
    // Digit 1 ... 6 toggles its category on the selected photos, 0 clears all six.
    void fileByKey(int digit);

    // Counts shown beside the category names.
    void buildCountLabels();
    void rebuildCategoryCounts();
    void forgetCategoryCounts();
    void showCounts();
    void drawEmptyGridHint(DrawGrid& grid, QPainter& canvas);
    // Tells the loader which pictures the page needs now, and which pages ahead.
    void requestThumbnails();
    void scheduleThumbnailRequest();
    void pictureArrived(
        const std::string& path, long long position, const QImage& picture, const QImage& stretched);
    void pictureFailed(const std::string& path, long long position, const std::string& message);
    // A broken photo of the shown page, reported once per page, together with the others of the page.
    void noteFailure(long long position, const std::string& path, const std::string& message);
    void reportFailures();
    // The slot of a cell that shows a photo of the page, or null.
    ThumbSlot* slotOf(long long position, const std::string& path, int& col, int& row);
    // Writes the page label for the page shown now.
    void writePageLabel();
    void runHandler(const std::function<void()>& handler);
    // The view of one photo.
    bool opensPhotoView(QEvent* event);
    QRect photoViewGeometry() const;
    void stepPhotoView(PhotoView::Step step);
    // Makes the photo the grid's current cell, moving the page by whole pages when it is elsewhere.
    void showPhotoInGrid(long long index);
    // Shows the current photo in the view (its picture, as far as it is decoded), and asks for it.
    void refreshPhotoView();
    void showViewCategories();
    void requestPreviews();
    void previewArrived(const std::string& path, long long position, const ThumbEntry& preview);

    Dialogs& dialogs_;
    std::string programPath_;
    SettingsPlace place_;
    bool firstShowDone_ = false;
    bool folderShown_ = false;

    std::unique_ptr<DecodeExecutor> executor_;
    std::unique_ptr<ThumbLoader> thumbLoader_;
    // Counts the photo lists loaded, so that positions of an old list are never taken for the new one.
    std::uint64_t photoListId_ = 0;
    bool thumbRequestScheduled_ = false;
    QSize requestedCell_;
    struct Failure {
        long long position;
        std::string fileName;
        std::string message;
    };
    std::set<long long> reportedFailures_;
    std::vector<Failure> pendingFailures_;
    bool reportScheduled_ = false;
    bool reporting_ = false;

    PhotoView* photoView_ = nullptr;
    // The photo the view shows: its index and path.
    long long viewIndex_ = -1;
    std::string viewPath_;

    std::unique_ptr<SelectionKeeper> keeper_;
    CategoryNames names_;
    std::unique_ptr<Timer> saveTimer_;
    std::unique_ptr<SaveSchedule> saveSchedule_;
    CategoryCounts categoryCounts_;
    std::array<QLabel*, 6> countLabels_ {};
    // The photo the boxes act on while a key files several photos, each in turn; otherwise the
    // boxes act on the current cell's photo.
    std::optional<int> boxesPhoto_;
};

} // namespace pelamira
