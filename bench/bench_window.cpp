#include "bench_window.h"

#include "bench_util.h"

#include "platform/files.h"

#include <QCoreApplication>

#include <atomic>
#include <fstream>

namespace pelamira::bench {

std::unique_ptr<TForm1> makeWindow(Dialogs& dialogs, const std::string& scratch, const std::string& folder,
    int columns, int rows, int gridWidth, int gridHeight)
{
    ensureApplication();
    static std::atomic<int> serial { 0 };
    const std::string bin = scratch + "/bin-" + std::to_string(serial++);
    makePath(bin);
    std::ofstream(bin + "/pelamira.ini")
        << "[PARAMETER]\r\nLastOpenPath=" << folder << "\r\nSpinEdit1_Value=" << columns
        << "\r\nSpinEdit2_Value=" << rows << "\r\n";
    auto form = std::make_unique<TForm1>(dialogs, bin + "/pelamira");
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
    for (long long i = page.first(form.PhotoList.size()); i < page.end(form.PhotoList.size()); ++i) {
        const ThumbSlot& slot = form.ThumbSlots[static_cast<std::size_t>(i - page.start())];
        if (!slot.failed && slot.stretched.size() != cell)
            return false;
    }
    return true;
}

void waitPageShown(TForm1& form)
{
    while (!pageShown(form))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

} // namespace pelamira::bench
