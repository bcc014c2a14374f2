/*
 * Drives the real main window from a benchmark, with no user at the keyboard. makeWindow writes a
 * settings file and builds a window from it; the wait functions then run Qt's event loop on the
 * calling thread until the loader, the page or a paint reaches the wanted state. They have no
 * timeout, so a state that never comes keeps them waiting.
 */
#include "bench_window.h"

#include "bench_util.h"

#include "platform/files.h"
#include "thumbs/decode_executor.h"
#include "thumbs/thumb_cache.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace pelamira::bench {

std::unique_ptr<TForm1> makeWindow(Dialogs& dialogs, const std::string& scratch, const std::string& folder,
    int columns, int rows, int gridWidth, int gridHeight, int decoders)
{
    ensureApplication();
    // Numbers the program folders, so a second window in the same process gets bin-1 and never
    // reads the settings of bin-0.
    static std::atomic<int> serial { 0 };
    const std::string bin = scratch + "/bin-" + std::to_string(serial++);
    makePath(bin);
    // The user's own preferences (a maximised window) must not change what is measured.
    ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the form is constructed.
    std::ofstream(bin + "/pelamira.ini")
        << "[PARAMETER]\r\nLastOpenPath=" << folder << "\r\nSpinEdit1_Value=" << columns
        << "\r\nSpinEdit2_Value=" << rows << "\r\n";
    auto form = std::make_unique<TForm1>(dialogs, bin + "/pelamira", nullptr,
        decoders > 0 ? std::make_unique<ThreadPoolExecutor>(decoders) : nullptr);
    // The window's figures are the decode's: the shared cache would serve every opening after the
    // first (revisit_page_24mp measures it).
    form->thumbLoader().setSharedThumbnails(nullptr);
    form->resize(gridWidth, gridHeight + 50 + 80);
    form->show();
    return form;
}

void waitIdle(TForm1& form)
{
    QCoreApplication::processEvents();
    while (!form.thumbLoader().idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

bool pageShown(TForm1& form)
{
    const Page page = form.gridPage();
    const QSize cell(form.DrawGrid1->defaultColWidth(), form.DrawGrid1->defaultRowHeight());
    // The index i counts photos in the whole list, while cellPicture takes a position on the page,
    // hence i - page.start(). An empty range counts as shown.
    for (long long i = page.first(form.session().photoList().size()); i < page.end(form.session().photoList().size()); ++i) {
        const ThumbEntry* entry = form.cellPicture(static_cast<int>(i - page.start()));
        if (!entry
            || (!entry->failed()
                && (entry->stretched.isNull() || entry->cell != cell || entry->fit != form.gridPictureFit())))
            return false;
    }
    return true;
}

void waitPageShown(TForm1& form)
{
    // The page is tested before each wait, because WaitForMoreEvents blocks when nothing is
    // pending.
    while (!pageShown(form))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // sendEvent delivers at once, so the handlers have run on return; the widget must outlive its
    // own key press to get the release.
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &up);
}

PaintCounter::PaintCounter(std::function<bool()> shows, std::function<void()> otherwise)
    : shows_(std::move(shows))
    , otherwise_(std::move(otherwise))
{
}

void PaintCounter::watch(QWidget* widget)
{
    widget->installEventFilter(this);
}

// Ignores which widget is painted, so several watched widgets add to one count. Returning false
// lets the paint go on to the widget.
bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        if (shows_())
            ++paints;
        else if (otherwise_)
            otherwise_();
    }
    return false;
}

void waitPainted(const PaintCounter& counter, int paintsBefore)
{
    // With paintsBefore at 3, a count already at 4 returns at once, so read it before the action
    // that causes the paint.
    while (counter.paints == paintsBefore)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void printMemory(TForm1& form, double before, double peak, bool reset, double cacheMiB)
{
    const double budget = ThumbCache::defaultBudget() / 1048576.0;
    const double pictures = form.thumbLoader().cache().budget() / 1048576.0;
    std::printf(
        "  RSS before the window %.1f MiB; peak %.1f MiB%s; budget %.0f MiB, of it %.0f MiB for pictures, "
        "cache at most %.1f MiB\n",
        before, peak, reset ? "" : " (peak not reset: the process's own)", budget, pictures, cacheMiB);
}

} // namespace pelamira::bench
