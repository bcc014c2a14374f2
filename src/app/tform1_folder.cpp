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
    SourceDir = SettingsIni->readString(kSection, "LastOpenPath", place_.firstFolder);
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
    const auto chosen = dialogs_.chooseFolder(folderPart(SourceDir));
    if (!chosen)
        return;
    openFolder(*chosen);
}

void TForm1::openFolder(const std::string& folder)
{
    // A folder dropped on the window while a photo is seen large is shown as a grid.
    closePhotoView();
    const std::string oldFolder = SourceDir;
    const std::vector<std::string> oldPhotos = PhotoList;
    SourceDir = folder;
    LoadJpgList(SourceDir + kPathSeparator + kPhotoMask, PhotoList);

    // The folder being left keeps its work: saved when it has a selection file, and also when its
    // names or ticks changed since it was opened. A list that belongs to another folder (after a
    // failed load) is saved nowhere. When neither the folder nor the state folder takes the work,
    // the window stays with the old folder rather than drop it.
    saveSchedule_->cancel();
    if (SelectList.folder() == oldFolder && !oldFolder.empty() && SelectList.count() > 0) {
        writeCategoryNames(SelectList);
        if (isFile(selectFileOf(oldFolder)) || keeper_->hasUnsavedWork(SelectList)) {
            if (!saveSelection(oldPhotos, "視窗仍停留在原來的資料夾。")) {
                SourceDir = oldFolder;
                PhotoList = oldPhotos;
                // The pictures and counts were let go with the old list: bring them back.
                ++photoListId_;
                rebuildCategoryCounts();
                ClearThumbnails();
                DrawGrid1->update();
                return;
            }
        }
    }
    openSelectionAndShowFolder();
}

void TForm1::openSelectionAndShowFolder()
{
    const auto edits = categoryEdits();
    const SelectionKeeper::Opened opened = keeper_->load(SourceDir, PhotoList, SelectList,
        [this](const std::string& question) { return dialogs_.askYesNo(question); });
    if (opened.fromFile) {
        // A name in bytes that the edit cannot hold as they are is shown as well as it can be, and
        // keeps its bytes until the user changes it.
        for (int n = 1; n <= 6; ++n) {
            QLineEdit* edit = edits[static_cast<std::size_t>(n - 1)];
            std::string stored = SelectList.value(categoryNameKey(n));
            edit->setText(QString::fromStdString(CategoryNames::shownText(stored)));
            names_.loaded(n, std::move(stored), edit->text().toStdString());
        }
    } else {
        names_.clear();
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
    keeper_->opened(SelectList);
    saveSchedule_->cancel();
    // Ticks that moved with their photos, or a recovery copy taken back, belong in the folder now.
    if (opened.mustSave)
        saveSelection(PhotoList, nullptr);
    if (!opened.message.empty())
        dialogs_.showMessage(opened.message);
}

} // namespace pelamira
