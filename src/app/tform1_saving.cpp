#include "app/tform1.h"

#include "platform/qt/qt_timer.h"
#include "platform/qt/thread_background_work.h"
#include "platform/state_folder.h"
#include "thumbs/shared_thumbnails.h"

#include <ctime>

#include <QLineEdit>

namespace pelamira {

void TForm1::keepSelection()
{
    setSaveTimer(std::make_unique<QtTimer>());
    // The writes wait for the disk (fsync): in a big folder they would hold up the keys.
    setSaveWriter(std::make_unique<ThreadBackgroundWork>());
    // Records of folders gone since are cleared away on the writer, before any save of this run,
    // and what a killed run left half written goes with them.
    saveWriter_->run(
        [store = session_->store(), thumbnails = SharedThumbnails::fromEnvironment()] {
            const auto now = static_cast<std::int64_t>(::time(nullptr));
            store.tidy(now);
            store.pruneRecords(now);
            if (thumbnails)
                thumbnails->removeLeftTemporaries(now);
        },
        [] {});
    session_->setAsk([this](const std::string& question) { return dialogs_.askYesNo(question); });
    // A name is work like a tick, and one that can be taken back: typing into a box is one step
    // until the box is left.
    const auto edits = categoryEdits();
    for (int n = 1; n <= 6; ++n) {
        QLineEdit* edit = edits[static_cast<std::size_t>(n - 1)];
        connect(edit, &QLineEdit::textChanged, this, [this, n](const QString& text) {
            runHandler([&] {
                session_->renameCategory(n, text.toStdString());
                showCounts();
                showViewCategories();
                showFilter();
            });
        });
        connect(edit, &QLineEdit::editingFinished, this, [this] { session_->endRename(); });
    }
}

void TForm1::setSaveTimer(std::unique_ptr<Timer> timer)
{
    // The old clock goes only after the session has left it.
    const std::unique_ptr<Timer> old = std::move(saveTimer_);
    saveTimer_ = std::move(timer);
    session_->setSaveTimer(*saveTimer_,
        [this](const SelectionKeeper::Saved& saved) { runHandler([&] { tellSaved(saved, nullptr); }); });
}

void TForm1::setSaveWriter(std::unique_ptr<BackgroundWork> writer)
{
    // The old writer goes only after the session has heard its last save.
    session_->setSaveWriter(writer.get());
    saveWriter_ = std::move(writer);
}

bool TForm1::tellSaved(const SelectionKeeper::Saved& saved, const char* ifLost)
{
    if (saved.reloaded)
        showSelectionAgain();
    if (!saved.kept && ifLost)
        dialogs_.showMessage(saved.message + "\n" + ifLost);
    else if (saved.tell)
        dialogs_.showMessage(saved.message);
    return saved.kept;
}

} // namespace pelamira
