// tick_big_select: the worst time the window's thread is held by one tick in a folder whose
// SELECT.TXT is 60 MB (3,000,000 lines of keys far past its few photos), from the box's click
// until the save it leads to is written; against the same with the save written on the window's
// thread.
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "photos/select_list.h"
#include "platform/files.h"
#include "platform/qt/thread_background_work.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace pelamira::bench {
namespace {

const int kPhotos = 20;
const int kLines = 3000000;
const int kRuns = 7;

bool makeBigFolder(const std::string& folder)
{
    makePath(folder);
    for (int i = 0; i < kPhotos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
        writePhotoJpeg(folder + name, 64, 48, false, static_cast<std::uint32_t>(i + 1));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kLines) * 20 + 200);
    for (int n = 1; n <= 6; ++n)
        bytes += categoryNameKey(n) + "=分類名稱可修改_0" + std::to_string(n) + "\r\n";
    char line[32];
    for (int i = 0; i < kLines - 6; ++i) {
        std::snprintf(line, sizeof line, "%07d=0010000000\r\n", 1000000 + i);
        bytes += line;
    }
    writeFileAtomic(folder + "/SELECT.TXT", bytes);
    return true;
}

// Ticks box 3 (or takes it off) and runs the event loop until the save it leads to is written,
// while a 2 ms timer notes how late it fires. The worst of the click and the lateness. Without
// `tick`, the same wait for 1.5 s with nothing done: how late the timer is on a busy machine alone.
double tickAndSave(TForm1& form, bool tick = true)
{
    QElapsedTimer clock;
    clock.start();
    double worst = 0;
    qint64 last = clock.nsecsElapsed();
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, static_cast<double>(now - last) / 1e6 - 2.0);
        last = now;
    });
    beat.start(2);
    if (!tick) {
        while (clock.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return worst;
    }
    QCheckBox* box = form.categoryBoxes()[2];
    worst = std::max(worst, timeMs([&] { box->click(); }));
    last = clock.nsecsElapsed();
    while (form.session().savePending() || form.session().saveWriting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    return worst;
}

void measureTickBigSelect(const std::string& scratch)
{
    const std::string folder = scratch + "/photos";
    makeBigFolder(folder);
    struct stat info { };
    ::stat((folder + "/SELECT.TXT").c_str(), &info);
    SilentDialogs dialogs;
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 800, 470);
    const double openMs = timeMs([&] { form->FormActivate(); });
    waitPageShown(*form);
    form->DrawGrid1->setFocus();
    std::vector<double> ours;
    std::vector<double> ref;
    std::vector<double> idle;
    for (int run = 0; run < kRuns; ++run) {
        idle.push_back(tickAndSave(*form, false));
        ours.push_back(tickAndSave(*form));
        form->setSaveWriter(nullptr);
        ref.push_back(tickAndSave(*form));
        form->setSaveWriter(std::make_unique<ThreadBackgroundWork>());
    }
    char extra[240];
    std::snprintf(extra, sizeof extra,
        "lines=%d file_mb=%.1f photos=%d open_ms=%.0f first_ms=%.2f worst_ms=%.2f idle_ms=%.2f", kLines,
        static_cast<double>(info.st_size) / 1e6, kPhotos, openMs, ours[0],
        *std::max_element(ours.begin(), ours.end()), median(idle));
    printResult("tick_big_select", median(ours), median(ref), extra);
    form->hide();
}

Registration tickBigSelectFigure = applicationFigure("tick_big_select", measureTickBigSelect);

} // namespace
} // namespace pelamira::bench
