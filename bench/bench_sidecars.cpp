// The XMP sidecars and the rejects' move:
//   xmp_write_1000      sidecars made for 1,000 ticked shots (new files) against writing the same
//                       bytes with a plain atomic write (temporary file and rename) in the same run
//   xmp_update_1000     1,000 existing sidecars of 4 KiB holding darktable's fields updated, against a
//                       plain atomic write of the updated bytes
//   tick_with_xmp_100k  the window's longest stall per tick in a folder of 100,000 photos with the
//                       sidecars on, from the key until its sidecar and the save are written,
//                       against the same tick with the sidecars off
//   reject_move_1000    1,000 RAW+JPEG pairs moved aside and back, against mv of the same files
#include "bench_util.h"
#include "bench_window.h"
#include "photo_maker.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "sidecars/reject_move.h"
#include "sidecars/sidecar_files.h"
#include "sidecars/sidecar_sync.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelamira::bench {
namespace {

const int kShots = 1000;
const int kRuns = 7;

std::string shotName(const std::string& folder, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "/IMG_%04d", i);
    return folder + name;
}

// A darktable sidecar of about 4 KiB: its history of edits, its own namespace, a rating.
std::string darktableSidecar(int i)
{
    std::string history;
    for (int step = 0; history.size() < 3000; ++step)
        history += "     <rdf:li darktable:num=\"" + std::to_string(step) + "\" darktable:operation=\"exposure\""
            + " darktable:enabled=\"1\" darktable:modversion=\"6\" darktable:params=\"0000000000000000"
            + std::to_string(i) + "\" darktable:multi_name=\"\" darktable:multi_priority=\"0\"/>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"XMP Core 4.4.0-Exiv2\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmlns:darktable=\"http://darktable.sf.net/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "   xmp:Rating=\"2\" darktable:xmp_version=\"5\" darktable:history_end=\"9\">\n"
           "   <darktable:history>\n    <rdf:Seq>\n"
        + history
        + "    </rdf:Seq>\n   </darktable:history>\n"
          "   <dc:subject><rdf:Bag><rdf:li>trip</rdf:li></rdf:Bag></dc:subject>\n"
          "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
}

SidecarChoices choicesFor(int run)
{
    // Each run changes every sidecar: a category's tick comes or goes, and the reject with it.
    return run % 2 ? SidecarChoices { { "貓", "淘汰" }, true } : SidecarChoices { { "貓" }, false };
}

void xmpWrite()
{
    ScratchDir scratch;
    const std::string folder = scratch.path() + "/photos";
    makePath(folder);
    std::vector<SidecarJob> jobs;
    for (int i = 0; i < kShots; ++i) {
        writeFileAtomic(shotName(folder, i) + ".JPG", "jpeg");
        jobs.push_back({ { shotName(folder, i) + ".JPG" }, {}, { { "貓", "a|b", "旅行/京都" }, true } });
    }
    const std::string bytes = editSidecar({}, jobs.front().choices).bytes;
    const auto clear = [&] {
        for (int i = 0; i < kShots; ++i)
            ::unlink((shotName(folder, i) + ".JPG.xmp").c_str());
    };
    std::vector<double> ours;
    std::vector<double> ref;
    for (int run = 0; run < kRuns; ++run) {
        clear();
        ours.push_back(timeMs([&] { writeSidecarBatch(jobs, SidecarNaming::PerFile); }));
        clear();
        ref.push_back(timeMs([&] {
            for (int i = 0; i < kShots; ++i)
                writeFileAtomic(shotName(folder, i) + ".JPG.xmp", bytes);
        }));
    }
    printResult("xmp_write_1000", median(ours), median(ref),
        "shots=1000 sidecar_bytes=" + std::to_string(bytes.size()) + " keywords=3 rejected=yes");
}

void xmpUpdate()
{
    ScratchDir scratch;
    const std::string folder = scratch.path() + "/photos";
    makePath(folder);
    std::vector<std::string> originals;
    for (int i = 0; i < kShots; ++i) {
        writeFileAtomic(shotName(folder, i) + ".CR2", "raw");
        originals.push_back(darktableSidecar(i));
    }
    std::vector<double> ours;
    std::vector<double> ref;
    for (int run = 0; run < kRuns; ++run) {
        for (int i = 0; i < kShots; ++i)
            writeFileAtomic(shotName(folder, i) + ".CR2.xmp", originals[static_cast<std::size_t>(i)]);
        // The reference writes what the update writes, made beforehand.
        std::vector<std::string> updated;
        for (int i = 0; i < kShots; ++i)
            updated.push_back(editSidecar(originals[static_cast<std::size_t>(i)], choicesFor(run)).bytes);
        std::vector<SidecarJob> jobs;
        for (int i = 0; i < kShots; ++i)
            jobs.push_back({ { shotName(folder, i) + ".CR2" }, {}, choicesFor(run) });
        ours.push_back(timeMs([&] { writeSidecarBatch(jobs, SidecarNaming::PerFile); }));
        ref.push_back(timeMs([&] {
            for (int i = 0; i < kShots; ++i)
                writeFileAtomic(shotName(folder, i) + ".CR2.xmp", updated[static_cast<std::size_t>(i)]);
        }));
    }
    printResult("xmp_update_1000", median(ours), median(ref),
        "shots=1000 sidecar_bytes=" + std::to_string(originals.front().size()) + " darktable_history=yes");
}

// A 2 ms timer beside the event loop: the longest it waited past its time since start().
class StallMeter {
public:
    StallMeter()
    {
        QObject::connect(&beat_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, static_cast<double>(now - last_) / 1e6 - 2.0);
            last_ = now;
        });
        beat_.setTimerType(Qt::PreciseTimer);
    }
    void start()
    {
        worst_ = 0;
        clock_.start();
        last_ = clock_.nsecsElapsed();
        beat_.start(2);
    }
    // Counts what `held` held the thread for as a stall too.
    void held(double ms) { worst_ = std::max(worst_, ms); }
    double stop()
    {
        beat_.stop();
        return worst_;
    }
    void resetBeat() { last_ = clock_.nsecsElapsed(); }

private:
    QTimer beat_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double worst_ = 0;
};

void waitWritten(TForm1& form)
{
    SidecarSync* sync = form.session().sidecarSync();
    while (form.session().savePending() || form.session().saveWriting() || !sync->idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
}

void tickWithXmp(const std::string& scratch)
{
    const int photos = 100000;
    const std::string folder = scratch + "/photos";
    std::printf("tick_with_xmp_100k: making %d photos with a SELECT.TXT ...\n", photos);
    std::fflush(stdout);
    if (!makeLinkedFolder(scratch, folder, photos, 23))
        return;
    // The sidecars are on from the start, as a user who switched them on in an earlier run has them.
    makePath(scratch + "/config/pelamira");
    writeFileAtomic(scratch + "/config/pelamira/preferences.ini", "xmp.sidecars=1\nxmp.reject=6\n");
    SilentDialogs dialogs;
    auto form = makeWindow(dialogs, scratch, folder, 5, 4, 800, 470);
    form->FormActivate();
    waitPageShown(*form);
    if (!form->XmpBox->isChecked())
        std::printf("  (the sidecars were not on)\n");
    // The folder's bursts are found first: their scan holds the thread now and then on its own.
    while (form->burstScanner().busy() > 0 || !form->thumbLoader().idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    form->DrawGrid1->setFocus();
    StallMeter meter;
    // One tick, from the key until its sidecar (with the sidecars on) and the save are written.
    const auto tick = [&](int run) {
        meter.start();
        form->DrawGrid1->setCurrentCell(run % 5, (run / 5) % 4);
        const int digit = 1 + run % 6;
        meter.held(timeMs([&] { press(form->DrawGrid1, Qt::Key_0 + digit, Qt::NoModifier, QString::number(digit)); }));
        meter.resetBeat();
        waitWritten(*form);
        return meter.stop();
    };
    std::vector<double> ticks;
    std::vector<double> without;
    for (int run = 0; run < 3 * kRuns; ++run) {
        form->XmpBox->setChecked(true);
        form->XmpBoxClick();
        ticks.push_back(tick(run));
        // The same tick with the sidecars off: what the window's thread does for a tick anyway.
        form->XmpBox->setChecked(false);
        form->XmpBoxClick();
        without.push_back(tick(run + 1));
    }
    form->XmpBox->setChecked(true);
    form->XmpBoxClick();
    // A renamed category renames its keywords on every shot that holds it (a quarter of them).
    meter.start();
    QLineEdit* name = form->categoryEdits()[1];
    meter.held(timeMs([&] { name->setText(QStringLiteral("貓")); }));
    meter.resetBeat();
    waitWritten(*form);
    const double renameStall = meter.stop();
    const auto& tally = form->session().sidecarSync()->tally();
    char extra[300];
    std::snprintf(extra, sizeof extra,
        "photos=%d ticks=%zu worst_ms=%.2f worst_without_ms=%.2f rename_stall_ms=%.2f rename_shots=%d "
        "sidecars_written=%d",
        photos, ticks.size(), *std::max_element(ticks.begin(), ticks.end()),
        *std::max_element(without.begin(), without.end()), renameStall, form->categoryCounts().count(2),
        tally.written);
    printResult("tick_with_xmp_100k", median(ticks), median(without), extra);
    form->hide();
}

void rejectMove()
{
    ScratchDir scratch;
    const std::string folder = scratch.path() + "/photos";
    makePath(folder);
    std::vector<std::vector<std::string>> shots;
    std::string names;
    for (int i = 0; i < kShots; ++i) {
        const std::string base = shotName(folder, i);
        writeFileAtomic(base + ".JPG", "jpeg");
        writeFileAtomic(base + ".CR2", "raw");
        shots.push_back({ base + ".JPG", base + ".CR2" });
        const std::string name = afterLastSeparator(base);
        names.append(" ").append(name).append(".JPG ").append(name).append(".CR2");
    }
    std::vector<double> ours;
    std::vector<double> ref;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(timeMs([&] {
            const MoveOutcome aside = moveAside(folder, shots);
            const MoveOutcome back = moveBack(aside.moved, aside.madeFolder);
            if (aside.failed || back.failed || aside.moved.size() != 2u * kShots)
                std::printf("  the move failed: %s\n", aside.failureMessage(false).c_str());
        }));
        // mv -n never replaces a file either; the rejects' folder made and removed as the move does.
        ref.push_back(timeMs([&] {
            shell("cd '" + folder + "' && mkdir _rejected && mv -n -t _rejected" + names + " && cd _rejected && mv -n -t .."
                + names + " && cd .. && rmdir _rejected");
        }));
    }
    printResult("reject_move_1000", median(ours), median(ref), "pairs=1000 files=2000 aside_and_back=yes");
}

Registration writeFigure("xmp_write_1000", [] {
    xmpWrite();
    return 0;
});
Registration updateFigure("xmp_update_1000", [] {
    xmpUpdate();
    return 0;
});
Registration tickFigure = applicationFigure("tick_with_xmp_100k", tickWithXmp);
Registration moveFigure("reject_move_1000", [] {
    rejectMove();
    return 0;
});

} // namespace
} // namespace pelamira::bench
