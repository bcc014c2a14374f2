#include "app/tform1.h"

#include "platform/qt/qt_timer.h"
#include "platform/state_folder.h"

#include <QLineEdit>

namespace pelamira {

void TForm1::keepSelection()
{
    keeper_ = std::make_unique<SelectionKeeper>(StateStore(stateFolder()));
    setSaveTimer(std::make_unique<QtTimer>());
    // A name is work like a tick: typing one arms the save as well.
    for (QLineEdit* edit : categoryEdits())
        connect(edit, &QLineEdit::textChanged, this, [this] { runHandler([this] { selectionChanged(); }); });
}

void TForm1::setSaveTimer(std::unique_ptr<Timer> timer)
{
    saveSchedule_.reset();
    saveTimer_ = std::move(timer);
    saveSchedule_
        = std::make_unique<SaveSchedule>(*saveTimer_, [this] { runHandler([this] { saveSelectionNow(); }); });
}

void TForm1::selectionChanged()
{
    if (saveSchedule_)
        saveSchedule_->changed();
}

void TForm1::saveSelectionNow()
{
    // A list left over from a failed opening belongs to another folder; a folder only looked at
    // has nothing to save.
    if (SelectList.count() == 0 || SelectList.folder() != SourceDir)
        return;
    writeCategoryNames(SelectList);
    if (keeper_->hasUnsavedWork(SelectList))
        saveSelection(PhotoList, nullptr);
}

bool TForm1::saveSelection(const std::vector<std::string>& photos, const char* ifLost)
{
    const SelectionKeeper::Saved saved = keeper_->save(photos, SelectList);
    if (!saved.kept && ifLost)
        dialogs_.showMessage(saved.message + "\n" + ifLost);
    else if (saved.tell)
        dialogs_.showMessage(saved.message);
    return saved.kept;
}

void TForm1::writeCategoryNames(pelamira::SelectList& list) const
{
    const auto edits = categoryEdits();
    for (int n = 1; n <= 6; ++n)
        list.setValue(categoryNameKey(n),
            names_.toStore(n, edits[static_cast<std::size_t>(n - 1)]->text().toStdString()));
}

} // namespace pelamira
