#pragma once

#include "app/ini_file.h"
#include "grid/draw_grid.h"
#include "photos/page.h"
#include "photos/select_list.h"
#include "platform/dialogs.h"
#include "platform/settings_place.h"
#include "thumbs/thumb_reader.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace pelamira {

class BevelPanel;

// One thumbnail holder: the picture at its decoded size, the same picture stretched to the cell
// size it was last drawn at (so that a plain repaint scales nothing), and whether decoding failed
// since the page was last emptied.
struct ThumbSlot {
    QImage picture;
    QPixmap stretched;
    bool failed = false;
};

// The main window: its controls, the state of the run, and every event handler.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbSlotCount = 21;

    // programPath locates AppDir and, through settingsPlace(), the settings file and the first
    // folder. Throws AppError when the settings file exists but cannot be read.
    TForm1(Dialogs& dialogs, const std::string& programPath, QWidget* parent = nullptr);
    TForm1(Dialogs& dialogs, const std::string& programPath, SettingsPlace place, QWidget* parent = nullptr);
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
    QImage ThumbImage;
    pelamira::ThumbReader ThumbReader;
    std::array<ThumbSlot, kThumbSlotCount> ThumbSlots;

    // Handlers.
    void FormCreate();
    void FormActivate();
    void FormClose();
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
    // The caption of cell (col, row): the photo key, then "_" and the file name when a photo is there.
    std::string cellCaption(int col, int row) const;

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
    // Stores the six edit texts under the name keys of the list.
    void writeCategoryNames(pelamira::SelectList& list) const;
    // True when the selection list holds work for folder that is not yet on disk.
    bool selectionDiffersFromOpened() const;
    void storeBox(int category);
    void movePage(QPushButton* button, int direction);
    void reportLater(const std::string& message);
    void runHandler(const std::function<void()>& handler);

    Dialogs& dialogs_;
    std::string programPath_;
    SettingsPlace place_;
    // The lines of the selection list right after the folder was opened, names included.
    std::vector<std::string> openedSelection_;
    bool firstShowDone_ = false;
};

} // namespace pelamira
