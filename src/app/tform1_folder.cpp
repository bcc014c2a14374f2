#include "app/tform1.h"

#include "photos/jpg_list.h"

#include "photos/page.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

namespace pelamira {

namespace {

const char* const kSection = "PARAMETER";

} // namespace

void TForm1::LoadJpgList(const std::string& pattern)
{
    session_->listPhotos(pattern);
    // Pictures and positions of the old list mean nothing for the new one; its broken photos are
    // told again, once, in the folder opened anew.
    reportedFailures_.clear();
    pendingFailures_.clear();
    showCounts();
    DrawGrid1->update();
}

void TForm1::FormActivate()
{
    if (ActivatedOnce)
        return;
    ActivatedOnce = true;
    session_->setSourceDir(SettingsIni->readString(kSection, "LastOpenPath", place_.firstFolder));
    // A folder named on the command line (a file manager's "Open with") is opened instead.
    std::string refusal;
    if (auto given = takeFolderAtStart(refusal))
        session_->setSourceDir(std::move(*given));
    SpinEdit1->setValue(SettingsIni->readInteger(kSection, "SpinEdit1_Value", SpinEdit1->minimum()));
    SpinEdit2->setValue(SettingsIni->readInteger(kSection, "SpinEdit2_Value", SpinEdit2->minimum()));
    if (isDirectory(session_->sourceDir())) {
        const Opening opening(*this);
        LoadJpgList(photoListPattern(session_->sourceDir()));
        openSelectionAndShowFolder();
    }
    ResizeGrid();
    if (!refusal.empty())
        ShowAppException(AppError(refusal));
}

void TForm1::BitBtn1Click()
{
    // Whatever comes of the choice (none, a folder, a failed opening), the keys go back to the grid.
    struct KeysBack {
        TForm1& form;
        ~KeysBack() { form.keysToGrid(); }
    } keysBack { *this };
    const auto chosen = dialogs_.chooseFolder(folderPart(session_->sourceDir()));
    if (!chosen)
        return;
    openFolder(*chosen);
}

void TForm1::openFolder(const std::string& folder)
{
    // A question of an opening (a recovery copy to take back) runs the event loop: a folder asked
    // for meanwhile opens once that opening is done, never inside it.
    if (opening_) {
        folderAfterOpening_ = folder;
        return;
    }
    const Opening opening(*this);
    // A folder dropped on the window while a photo is seen large is shown as a grid.
    panes_->toGrid();

    // The folder being left keeps its work: saved when it has a selection file, and also when its
    // names or ticks changed since it was opened. A list that belongs to another folder (after a
    // failed load) is saved nowhere. When neither the folder nor the state folder takes the work,
    // the window stays with the old folder rather than drop it.
    if (const auto saved = session_->keepWork(false)) {
        if (!tellSaved(*saved, "視窗仍停留在原來的資料夾。"))
            return;
    }
    rememberLastPhoto();
    session_->setSourceDir(folder);
    LoadJpgList(photoListPattern(folder));
    openSelectionAndShowFolder();
}

void TForm1::runFolderAfterOpening()
{
    if (opening_ || !folderAfterOpening_)
        return;
    const std::string folder = std::move(*folderAfterOpening_);
    folderAfterOpening_.reset();
    QTimer::singleShot(0, this, [this, folder] { runHandler([&] { openFolder(folder); }); });
}

void TForm1::openSelectionAndShowFolder()
{
    const SortingSession::Opened opened = session_->openSelection(
        [this](const std::string& question) { return dialogs_.askYesNo(question); });
    showNames(opened.names);
    showCounts();
    showFilter();
    showReadOnly();

    writeCaption();
    PageStart = 0;
    folderShown_ = true;
    writePageLabel();
    ClearThumbnails();
    DrawGrid1->repaintNow();
    DrawGrid1->setFocus();
    // The folder opens at the photo it was left at. Otherwise the current cell stays, unless the
    // new folder has no photo there: the boxes would go on showing the old folder's ticks.
    if (!showLastPhoto()) {
        if (!session_->isPhoto(currentPhotoIndex()))
            DrawGrid1->setCurrentCell(0, 0);
        DrawGrid1Click();
    }
    if (!session_->isPhoto(currentPhotoIndex()))
        clearBoxes();
    // Boxes left ticked from the previous folder may have stored zeros just now: that is not work.
    session_->opened();
    watchFolder();
    // Ticks that moved with their photos, or a recovery copy taken back, belong in the folder now.
    if (opened.mustSave)
        tellSaved(session_->save(), nullptr);
    if (!opened.message.empty())
        dialogs_.showMessage(opened.message);
}

void TForm1::showNames(const std::array<std::string, 6>& names)
{
    const auto edits = categoryEdits();
    std::array<std::string, 6> inBoxes;
    for (std::size_t n = 0; n < edits.size(); ++n) {
        const QSignalBlocker quiet(edits[n]);
        edits[n]->setText(QString::fromStdString(names[n]));
        inBoxes[n] = edits[n]->text().toStdString();
    }
    session_->namesShown(inBoxes);
}

void TForm1::showSelectionAgain()
{
    std::array<std::string, 6> names;
    for (int n = 1; n <= 6; ++n)
        names[static_cast<std::size_t>(n - 1)] = session_->categoryName(n);
    showNames(names);
    showCounts();
    showFilter();
    showBoxes();
    showViewCategories();
    DrawGrid1->update();
}

} // namespace pelamira
