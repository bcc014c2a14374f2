// filter_100k: a category filter put on and taken off again in the real window over a folder of
// 100,000 photos with a full selection file, until the page is painted anew.
// autosave_100k: the autosave's time on the window's thread in that folder (the selection taken and
// handed to the writer's thread), against the same save written on the window's thread.
// tick_stall_100k: the worst lateness of a 5 ms timer while keys tick photos continuously in that
// folder for four seconds (autosaves included), against the same with saves written on the
// window's thread.
// undo_range_1000: a digit applied to a range of 1,000 photos taken back in the real window, until
// the marks and counts are painted.
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "photos/select_list.h"
#include "platform/qt/thread_background_work.h"
#include "platform/files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>


#include <cstdio>
#include <string>

namespace pelamira::bench {
namespace {

const int kPhotos = 100000;
const int kRuns = 9;

// The window on such a folder, its first page shown.
std::unique_ptr<TForm1> openSortedFolder(Dialogs& dialogs, const std::string& scratch)
{
    const std::string folder = scratch + "/photos";
    if (!makeLinkedFolder(scratch, folder, kPhotos, 17))
        return nullptr;
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 800, 470);
    form->FormActivate();
    waitPageShown(*form);
    return form;
}

void measureFilter(const std::string& scratch)
{
    SilentDialogs dialogs;
    auto form = openSortedFolder(dialogs, scratch);
    if (!form)
        return;
    std::vector<double> on;
    std::vector<double> off;
    std::size_t shown = 0;
    for (int run = 0; run < kRuns; ++run) {
        on.push_back(timeMs([&] {
            form->toggleFilter(3);
            form->DrawGrid1->repaintNow();
        }));
        shown = form->session().shownCount();
        waitIdle(*form);
        off.push_back(timeMs([&] {
            form->toggleFilter(3);
            form->DrawGrid1->repaintNow();
        }));
        waitIdle(*form);
    }
    char extra[160];
    std::snprintf(extra, sizeof extra, "photos=%d shown=%zu off_ms=%.2f off_worst_ms=%.2f on_worst_ms=%.2f",
        kPhotos, shown, median(off), *std::max_element(off.begin(), off.end()),
        *std::max_element(on.begin(), on.end()));
    printResult("filter_100k", median(on), -1, extra);
    form->hide();
}

void measureUndo(const std::string& scratch)
{
    SilentDialogs dialogs;
    auto form = openSortedFolder(dialogs, scratch);
    if (!form)
        return;
    std::vector<long long> range;
    for (long long i = 0; i < 1000; ++i)
        range.push_back(i * 37 % kPhotos);
    std::vector<double> undo;
    std::vector<double> redo;
    for (int run = 0; run < kRuns; ++run) {
        form->session().toggleCategory(4, range);
        undo.push_back(timeMs([&] {
            form->undoChange();
            form->DrawGrid1->repaintNow();
        }));
        redo.push_back(timeMs([&] {
            form->redoChange();
            form->DrawGrid1->repaintNow();
        }));
        form->undoChange();
        QCoreApplication::processEvents();
    }
    char extra[120];
    std::snprintf(extra, sizeof extra, "photos=%d range=1000 redo_ms=%.2f worst_ms=%.2f", kPhotos,
        median(redo), *std::max_element(undo.begin(), undo.end()));
    printResult("undo_range_1000", median(undo), -1, extra);
    form->hide();
}

void measureAutosave(const std::string& scratch)
{
    SilentDialogs dialogs;
    auto form = openSortedFolder(dialogs, scratch);
    if (!form)
        return;
    std::vector<double> ours;
    std::vector<double> written;
    std::vector<double> ref;
    for (int run = 0; run < kRuns; ++run) {
        form->session().toggleCategory(5, { run * 7919LL % kPhotos });
        bool heard = false;
        QElapsedTimer clock;
        clock.start();
        ours.push_back(timeMs(
            [&] { form->session().saveInBackground([&](const SelectionKeeper::Saved&) { heard = true; }); }));
        while (!heard)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        written.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        form->session().toggleCategory(5, { run * 7919LL % kPhotos });
        ref.push_back(timeMs([&] { form->session().save(); }));
    }
    char extra[120];
    std::snprintf(extra, sizeof extra, "photos=%d until_heard_ms=%.2f worst_ms=%.2f", kPhotos,
        median(written), *std::max_element(ours.begin(), ours.end()));
    printResult("autosave_100k", median(ours), median(ref), extra);
    form->hide();
}

// Holds keys for four seconds (a digit and the right arrow, at a held key's repeat rate) while a
// 5 ms timer notes how late it fires; the worst lateness.
double tickStall(TForm1& form)
{
    QElapsedTimer clock;
    clock.start();
    double worst = 0;
    qint64 last = clock.nsecsElapsed();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, static_cast<double>(now - last) / 1e6 - 5.0);
        last = now;
    });
    beat.start(5);
    int presses = 0;
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        const bool digit = presses++ % 2 == 0;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        press(target, digit ? Qt::Key_3 : Qt::Key_Right, Qt::NoModifier, digit ? "3" : "");
    });
    keys.start(30);
    while (clock.elapsed() < 4000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return worst;
}

void measureTickStall(const std::string& scratch)
{
    SilentDialogs dialogs;
    auto form = openSortedFolder(dialogs, scratch);
    if (!form)
        return;
    form->activateWindow();
    form->DrawGrid1->setFocus();
    std::vector<double> ours;
    std::vector<double> ref;
    for (int run = 0; run < 3; ++run) {
        ours.push_back(tickStall(*form));
        // The same with the saves written on the window's thread.
        form->setSaveWriter(nullptr);
        ref.push_back(tickStall(*form));
        form->setSaveWriter(std::make_unique<ThreadBackgroundWork>());
    }
    char extra[80];
    std::snprintf(extra, sizeof extra, "photos=%d ticked=%d", kPhotos, form->session().counts().count(3));
    printResult("tick_stall_100k", median(ours), median(ref), extra);
    form->hide();
}

Registration autosaveFigure = applicationFigure("autosave_100k", measureAutosave);
Registration tickStallFigure = applicationFigure("tick_stall_100k", measureTickStall);
Registration filterFigure = applicationFigure("filter_100k", measureFilter);
Registration undoFigure = applicationFigure("undo_range_1000", measureUndo);

} // namespace
} // namespace pelamira::bench
