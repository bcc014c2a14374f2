#include "app/tform1.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "copy/category_copy.h"

#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

#include <limits>

#include <algorithm>

namespace pelamira {

namespace {

// Shows the box and returns once the window system has mapped it and it has been painted, or after
// a second at most.
void showPainted(QWidget& box)
{
    box.show();
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const QWindow* window = box.windowHandle();
        if ((window && window->isExposed()) || waited.elapsed() > 1000)
            loop.quit();
    });
    poll.start(5);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    box.repaint();
}

} // namespace

void TForm1::setUpProgress(QProgressDialog& progress)
{
    progress.setWindowTitle(QStringLiteral("pelamira"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // Shown by the caller when it begins, never by a timer of the box's own.
    progress.setMinimumDuration(std::numeric_limits<int>::max());
}

void TForm1::BitBtn4Click()
{
    // Once the messages are closed, the keys go back to the grid (or the view), as after the other
    // buttons of the bars: the next digit ticks a photo, it does not press the copy button again.
    struct KeysBack {
        TForm1& form;
        ~KeysBack() { form.keysToGrid(); }
    } keysBack { *this };
    if (session_->photoList().empty()) {
        dialogs_.showMessage(kNothingToCopy);
        return;
    }
    CopyRequest request;
    request.homeFolder = homeFolder();
    request.sourceDir = session_->sourceDir();
    request.photos = session_->photoList();
    // Every file of a ticked shot goes with its photo: the raw files and the sidecars (as they are
    // on disk now: the sidecars written since the listing too). The unticked shots' files are not
    // looked for: nothing of them is copied.
    const ShotTable& shots = session_->shots();
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (CategoryFlags::of(session_->selectList(), static_cast<int>(i)).ticks() == 0)
            continue;
        std::vector<std::vector<std::string>> listed = session_->filesOf({ static_cast<long long>(i) });
        if (listed.empty() || listed.front().size() <= 1)
            continue;
        std::vector<std::string> files = std::move(listed.front());
        request.companions.resize(shots.size());
        files.erase(std::find(files.begin(), files.end(), shots[i].shown()));
        request.companions[i] = std::move(files);
    }
    request.selection = &session_->selectList();
    const auto edits = categoryEdits();
    for (std::size_t n = 0; n < edits.size(); ++n)
        request.categoryNames[n] = edits[n]->text().toStdString();
    request.now = localNow();

    // The copy runs on this thread; the progress box keeps the window painted meanwhile. The box is
    // shown and painted before the first copy: a copy that stalls on a slow disk must not leave an
    // empty box on the screen.
    QProgressDialog progress(QString::fromUtf8("正在複製照片…"), QString(), 0, 1, this);
    setUpProgress(progress);
    const CopyReport report = runCategoryCopy(request, [&progress](int done, int total) {
        progress.setMaximum(std::max(total, 1));
        progress.setLabelText(QString::fromUtf8("正在複製照片… %1 / %2").arg(done).arg(total));
        progress.setValue(done);
        if (done == 0 && total > 0)
            showPainted(progress);
        QApplication::processEvents();
    });

    // A name leading out of the output folder stopped the copy before anything was made.
    if (report.refusedCategory != 0) {
        progress.reset();
        progress.hide();
        const auto n = static_cast<std::size_t>(report.refusedCategory - 1);
        dialogs_.showMessage(leavingRootMessage(report.refusedCategory, request.categoryNames[n]));
        return;
    }

    progress.reset();
    progress.hide();
    // The message comes first and the folder is shown after it. Whether anything can show the
    // folder is known at once, so that a desktop without a file manager hears where the copies are
    // in the same box, not in a second one seconds later that would catch the keys meant for the grid.
    const bool reachable = dialogs_.canShowFolders();
    std::string message = completionMessage(report);
    if (!reachable)
        message += "\n\n" + copiesAreInMessage(report.outputRoot);
    dialogs_.showMessage(message);
    // Only a file manager that was there and then failed is told on its own.
    if (reachable && !dialogs_.openInFileManager(report.outputRoot))
        dialogs_.showMessage(copiesAreInMessage(report.outputRoot));
}

} // namespace pelamira
