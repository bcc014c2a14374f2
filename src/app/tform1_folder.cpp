#include "app/tform1.h"

#include "photos/jpg_list.h"
#include "photos/page.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace pelamira {

namespace {

const char* const kSection = "PARAMETER";
const char* const kSelectFile = "SELECT.TXT";
const char* const kPhotoMask = "*.JPG";

std::string selectFileOf(const std::string& folder)
{
    return folder + kPathSeparator + kSelectFile;
}

const char* const kDefaultNames[6] = { "分類名稱可修改_01", "分類名稱可修改_02", "分類名稱可修改_03",
    "分類名稱可修改_04", "分類名稱可修改_05", "分類名稱可修改_06" };

} // namespace

void TForm1::LoadJpgList(const std::string& pattern, std::vector<std::string>& target)
{
    loadJpgList(pattern, target);
    if (&target == &PhotoList) {
        // Pictures and positions of the old list mean nothing for the new one.
        ++photoListId_;
        for (auto& slot : ThumbSlots)
            slot = ThumbSlot {};
        forgetCategoryCounts();
    }
}

void TForm1::FormActivate()
{
    if (ActivatedOnce)
        return;
    ActivatedOnce = true;
    SourceDir = SettingsIni->readString(kSection, "LastOpenPath", AppDir);
    SpinEdit1->setValue(SettingsIni->readInteger(kSection, "SpinEdit1_Value", SpinEdit1->minimum()));
    SpinEdit2->setValue(SettingsIni->readInteger(kSection, "SpinEdit2_Value", SpinEdit2->minimum()));
    if (isDirectory(SourceDir)) {
        LoadJpgList(SourceDir + kPathSeparator + kPhotoMask, PhotoList);
        openSelectionAndShowFolder();
    }
    ResizeGrid();
}

void TForm1::BitBtn1Click()
{
    const std::string oldFolder = SourceDir;
    const auto chosen = dialogs_.chooseFolder(folderPart(SourceDir));
    if (!chosen)
        return;
    SourceDir = *chosen;
    LoadJpgList(SourceDir + kPathSeparator + kPhotoMask, PhotoList);

    // The folder being left keeps its work: saved when it has a selection file, and also when its
    // names or ticks changed since it was opened. A list that belongs to another folder (after a
    // failed load or save) is saved nowhere.
    if (SelectList.folder() == oldFolder && !oldFolder.empty()) {
        const std::string oldFile = selectFileOf(oldFolder);
        if (isFile(oldFile) || (isDirectory(oldFolder) && selectionDiffersFromOpened())) {
            writeCategoryNames(SelectList);
            SelectList.saveToFile(oldFile);
        }
    }
    openSelectionAndShowFolder();
}

bool TForm1::selectionDiffersFromOpened() const
{
    pelamira::SelectList current = SelectList;
    writeCategoryNames(current);
    return current.lines() != openedSelection_;
}

void TForm1::openSelectionAndShowFolder()
{
    const auto edits = categoryEdits();
    const std::string selectFile = selectFileOf(SourceDir);
    if (isFile(selectFile)) {
        SelectList.loadFromFile(selectFile);
        SelectList.setFolder(SourceDir);
        for (int n = 1; n <= 6; ++n)
            edits[static_cast<std::size_t>(n - 1)]->setText(
                QString::fromStdString(SelectList.value(categoryNameKey(n))));
    } else {
        SelectList.clear();
        SelectList.setFolder(SourceDir);
        for (int n = 0; n < 6; ++n)
            edits[static_cast<std::size_t>(n)]->setText(QString::fromUtf8(kDefaultNames[n]));
    }
    writeCategoryNames(SelectList);
    rebuildCategoryCounts();

    setWindowTitle(QString::fromStdString(
        "Pelamira - " + SourceDir + " (" + std::to_string(PhotoList.size()) + " 張照片)"));
    PageStart = 0;
    folderShown_ = true;
    writePageLabel();
    ClearThumbnails();
    DrawGrid1->repaintNow();
    DrawGrid1->setFocus();
    DrawGrid1Click();
    // Boxes left ticked from the previous folder may have stored zeros just now: that is not work.
    openedSelection_ = SelectList.lines();
}

} // namespace pelamira
