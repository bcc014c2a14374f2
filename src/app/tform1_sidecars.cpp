/*
 * Places the XMP check box and the move menu beside the copy button and ties both to the sorting
 * session, which keeps the settings and does the writing and moving. Stored preferences go into
 * the session and then onto the box; a click goes the other way, to the session, then to the
 * preferences, and may end in writing the whole folder. The menu counts its photos as it opens,
 * and its entries lead to a move that is confirmed first. This window owns the timer and writer
 * that the session's sync works on, so they are replaced only in a set order.
 */
#include "app/tform1.h"

#include "photos/jpg_list.h"
#include "app/bevel_panel.h"

#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/qt/qt_timer.h"
#include "platform/qt/thread_background_work.h"
#include "sidecars/reject_move.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace pelamira {

namespace {

const char* const kSidecarsKey = "xmp.sidecars";
const char* const kRejectKey = "xmp.reject";
const char* const kSidecarNameKey = "xmp.sidecar_name";
constexpr int kSidecarColumnWidth = 104;
constexpr int kGap = 8;
// How often the progress of the whole folder's sidecars is looked at while they are written.
constexpr int kProgressPollMs = 30;

} // namespace

void TForm1::buildSidecarControls()
{
    XmpBox = new QCheckBox(QString::fromUtf8("寫入 XMP"), Panel2);
    XmpBox->setObjectName(QStringLiteral("XmpBox"));
    MoveButton = new QToolButton(Panel2);
    MoveButton->setObjectName(QStringLiteral("MoveButton"));
    MoveButton->setText(QString::fromUtf8("移開照片…"));
    MoveButton->setToolTip(QString::fromUtf8(
        "把一個分類（或還沒有分類）的照片，連同同名的 RAW 檔和 XMP 附檔，移到這個資料夾裡的「%1」子資料夾；"
        "移動前會先問，Ctrl+Z 可以全部移回（Shift+Delete 也可以開啟這個選單）")
                               .arg(QString::fromUtf8(kRejectFolderName)));
    MoveButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(MoveButton);
    menu->setObjectName(QStringLiteral("MoveMenu"));
    MoveButton->setMenu(menu);
    // Filled on opening, so the counts, names and reject mark are those of that moment.
    connect(menu, &QMenu::aboutToShow, this, [this] { runHandler([this] { fillMoveMenu(); }); });
    // clicked() comes from the user and not from setChecked(), so restoring a stored setting never
    // runs XmpBoxClick().
    connect(XmpBox, &QCheckBox::clicked, this, [this] {
        runHandler([this] { XmpBoxClick(); });
        keysToGrid();
    });
    // Whether the controls are hidden depends on these two notices, so their events pass through
    // this window. Both must exist by now.
    readOnlyNotice_->installEventFilter(this);
    tickNotice_->installEventFilter(this);
    placeSidecarControls();
}

// Works from BitBtn4's geometry, so that button must be placed first. isHidden() asks for a
// notice's own state: one that was shown counts even while the window around it is not on the
// screen.
void TForm1::placeSidecarControls()
{
    if (!XmpBox)
        return;
    // The notices stand where the column does: while one is shown, it takes the column's place
    // (a folder only looked at takes neither ticks nor moves).
    const bool noticeShown = (readOnlyNotice_ && !readOnlyNotice_->isHidden()) || (tickNotice_ && !tickNotice_->isHidden());
    XmpBox->setHidden(noticeShown);
    MoveButton->setHidden(noticeShown);
    // A column of its own left of the copy button.
    if (bottomBarTwoRows()) {
        // Two rows put the controls side by side: with BitBtn4 at x 600 the button starts at 600 -
        // 8 - 104 = 488 and the box at 488 - 8 - 92 = 388. The box is centred on the button's
        // height.
        MoveButton->setGeometry(
            BitBtn4->x() - kGap - kSidecarColumnWidth, BitBtn4->y(), kSidecarColumnWidth, BitBtn4->height());
        XmpBox->setGeometry(MoveButton->x() - kGap - 92, BitBtn4->y() + (BitBtn4->height() - 22) / 2, 92, 22);
    } else {
        // One row stacks them in one column: the box covers y 12 to 34, the button 40 to 68.
        const int x = BitBtn4->x() - kGap - kSidecarColumnWidth;
        XmpBox->setGeometry(x, 12, kSidecarColumnWidth, 22);
        MoveButton->setGeometry(x, 40, kSidecarColumnWidth, 28);
    }
}

void TForm1::restoreSidecarSettings()
{
    loadPreferences();
    SortingSession::SidecarSettings settings;
    settings.on = preferences_->integer(kSidecarsKey).value_or(0) == 1;
    const long long reject = preferences_->integer(kRejectKey).value_or(0);
    // 0 stands for no reject category. The range is tested before the cast, so a stored 7 or a
    // number too large for an int gives 0 and cannot wrap into 1 to 6.
    settings.reject = reject >= 1 && reject <= 6 ? static_cast<int>(reject) : 0;
    settings.naming
        = preferences_->value(kSidecarNameKey).value_or("") == "base" ? SidecarNaming::Base : SidecarNaming::PerFile;
    // The session comes first, because xmpBoxToolTip() reads the settings back from it.
    session_->setSidecarSettings(settings);
    const QSignalBlocker quiet(XmpBox);
    XmpBox->setChecked(settings.on);
    XmpBox->setToolTip(xmpBoxToolTip());
}

// A null timer or writer selects the default kind. The old sync is settled while the timer and
// writer it was given still exist.
void TForm1::setSidecarWork(std::unique_ptr<Timer> timer, std::unique_ptr<BackgroundWork> writer)
{
    if (session_->sidecarSync())
        session_->settleSidecars();
    // The session's sync is made anew on the new clock and writer before the old ones go.
    const std::unique_ptr<Timer> oldTimer = std::move(sidecarTimer_);
    // Both old objects live in locals until the function returns; assigning over the members
    // directly would destroy them while the session still refers to them.
    const std::unique_ptr<BackgroundWork> oldWriter = std::move(sidecarWriter_);
    sidecarTimer_ = timer ? std::move(timer) : std::make_unique<QtTimer>();
    sidecarWriter_ = writer ? std::move(writer) : std::make_unique<ThreadBackgroundWork>();
    session_->setSidecarWork(*sidecarTimer_, *sidecarWriter_,
        [this](const std::string& message) { runHandler([&] { dialogs_.showMessage(message); }); });
}

QString TForm1::xmpBoxToolTip() const
{
    const auto& settings = session_->sidecarSettings();
    QString tip = QString::fromUtf8(
        "勾選後，每組照片的分類也寫進照片旁的 XMP 附檔，給 darktable、digiKam、Lightroom、Geeqie 等程式讀取：\n"
        "每個勾選的分類名稱寫成關鍵字（dc:subject、lr:hierarchicalSubject「Pelamira|名稱」、"
        "digiKam:TagsList「Pelamira/名稱」），取消勾選就拿掉。\n");
    tip += settings.naming == SidecarNaming::Base
        ? QString::fromUtf8("已有的附檔就地更新、保留其他內容；沒有附檔的照片新增「IMG_1234.xmp」。")
        : QString::fromUtf8(
            "已有的附檔就地更新、保留其他內容；沒有附檔的照片為每個檔案新增「IMG_1234.CR2.xmp」「IMG_1234.JPG.xmp」。");
    if (settings.reject != 0)
        tip += QString::fromUtf8("\n分類 %1 是淘汰：勾了它的照片寫入 xmp:Rating -1 和 digiKam:PickLabel 1。")
                   .arg(settings.reject);
    // The preferences may not be loaded yet, in which case the default path is named.
    tip += QString::fromUtf8("\nSELECT.TXT 照舊保存勾選；這個選擇記在 %1。")
               .arg(QString::fromStdString(preferences_ ? preferences_->path() : Preferences::defaultPath()));
    return tip;
}

void TForm1::XmpBoxClick()
{
    loadPreferences();
    const bool on = XmpBox->isChecked();
    // Changed on a copy of the current settings, so the reject category and the naming stay as
    // they are.
    SortingSession::SidecarSettings settings = session_->sidecarSettings();
    settings.on = on;
    session_->setSidecarSettings(settings);
    // Stored before the question below: answering no declines only the writing of the whole
    // folder, and the box stays on.
    preferences_->setInteger(kSidecarsKey, on ? 1 : 0);
    savePreferences();
    if (!on || !folderShown_ || session_->readOnly() || session_->photoList().empty())
        return;
    if (dialogs_.askYesNo("要現在把這個資料夾 " + std::to_string(session_->photoList().size())
            + " 組照片的勾選寫入 XMP 附檔嗎？\n選「否」：只有之後變更勾選的照片才寫入。"))
        writeAllSidecars();
}

void TForm1::writeAllSidecars()
{
    SidecarSync* sync = session_->sidecarSync();
    if (!sync)
        return;
    const std::size_t total = session_->writeAllSidecars();
    // Nothing is left to wait for, so no dialog appears.
    if (sync->idle())
        return;
    // The writer works on its thread; this one shows how far it got and keeps the window painted.
    QProgressDialog progress(QString::fromUtf8("正在寫入 XMP 附檔…"), QString(), 0, static_cast<int>(total), this);
    setUpProgress(progress);
    progress.show();
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        // Capped at the total, so the dialog's value never passes its maximum: 123 jobs done of
        // 120 shows 120.
        const int done = std::min(sync->jobsDone(), static_cast<int>(total));
        progress.setValue(done);
        progress.setLabelText(QString::fromUtf8("正在寫入 XMP 附檔… %1 / %2").arg(done).arg(total));
        if (sync->idle())
            loop.quit();
    });
    poll.start(kProgressPollMs);
    // Clicks and keys are held back until the loop ends, so none can start another action in the
    // middle. The loop ends at the first poll that finds the sync idle; `sync` must stay the
    // session's sync until then.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    progress.reset();
    progress.hide();
}

QMenu* TForm1::moveMenu() const
{
    return MoveButton ? MoveButton->menu() : nullptr;
}

void TForm1::fillMoveMenu()
{
    QMenu* menu = moveMenu();
    menu->clear();
    const bool can = folderShown_ && !session_->readOnly();
    const auto entry = [&](int category, const QString& what) {
        // Without a folder, or with one only looked at, each count is 0: the entries still show
        // but are disabled.
        const std::size_t count = can ? session_->shotsToMove(category).size() : 0;
        QAction* action = menu->addAction(
            QString::fromUtf8("把%1的 %2 組照片移到「%3」…")
                .arg(what)
                .arg(count)
                .arg(QString::fromUtf8(kRejectFolderName)));
        action->setEnabled(count > 0);
        // The category is captured by value, since the action fires long after this call of
        // entry() has returned.
        connect(action, &QAction::triggered, this, [this, category] {
            runHandler([&] { moveShotsAside(category); });
            keysToGrid();
        });
    };
    const int reject = session_->sidecarSettings().reject;
    for (int n = 1; n <= 6; ++n) {
        const QString name = QString::fromStdString(session_->categoryName(n));
        entry(n, QString::fromUtf8("分類 %1「%2」%3").arg(n).arg(name).arg(n == reject ? QString::fromUtf8("（淘汰）") : QString()));
    }
    menu->addSeparator();
    entry(0, QString::fromUtf8("還沒有分類"));
}

void TForm1::popUpMoveMenu()
{
    // Over the current photo, where the eyes are.
    const QRect cell = DrawGrid1->cellRect(DrawGrid1->col(), DrawGrid1->row());
    // popup() emits aboutToShow, so fillMoveMenu() runs on this way in too.
    moveMenu()->popup(DrawGrid1->mapToGlobal(cell.center()));
}

void TForm1::moveShotsAside(int category)
{
    if (!folderShown_ || session_->readOnly())
        return;
    const std::vector<long long> shots = session_->shotsToMove(category);
    if (shots.empty())
        return;
    // Counts files and not shots: three shots of 2, 2 and 3 files make 7.
    std::size_t files = 0;
    for (const auto& shot : session_->filesOf(shots))
        files += shot.size();
    const std::string what = category == 0
        ? std::string("還沒有分類的")
        : "分類 " + std::to_string(category) + "「" + session_->categoryName(category) + "」的";
    const std::string folder = rejectsFolder(session_->sourceDir());
    if (!dialogs_.askYesNo("要把" + what + " " + std::to_string(shots.size()) + " 組照片（共 "
            + std::to_string(files) + " 個檔案，含同名的 RAW 檔和 XMP 附檔）移到「" + folder
            + "」嗎？\n它們會離開照片格，勾選一起移走；Ctrl+Z 可以全部移回。"))
        return;
    // Closed only after the yes, so a no leaves the open view as it was.
    closeCompareView();
    closePhotoView();
    // Taken before the move, while the list still holds the photos about to leave it.
    const ListedPlace place = listedPlace();
    // In an optional so that the wait cursor can end before the message box below; an exception
    // ends it as well.
    std::optional<WaitCursor> working(std::in_place);
    const SortingSession::MovedAside moved
        = session_->moveAside(category, photoListPattern(session_->sourceDir()));
    working.reset();
    if (moved.done) {
        showListedAgain(place);
        showNotice(QString::fromUtf8("已把 %1 組照片（%2 個檔案）移到「%3」，Ctrl+Z 可以移回。")
                       .arg(moved.shots)
                       .arg(moved.files)
                       .arg(QString::fromUtf8(kRejectFolderName)));
    }
    // Tested apart from `done`, so a message is shown whether or not the move was done.
    if (!moved.message.empty())
        dialogs_.showMessage(moved.message);
}

TForm1::WaitCursor::WaitCursor()
{
    // Qt stacks override cursors, so each one set here needs exactly the one restore in the
    // destructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TForm1::WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void TForm1::showNotice(const QString& text, const char* colour)
{
    tickNotice_->setText(text);
    tickNotice_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QLatin1String(colour)));
    // The area is worked out at each call, so the notice fits the window's present layout.
    tickNotice_->setGeometry(noticeArea());
    tickNotice_->show();
    tickNotice_->raise();
    tickNoticeTimer_->start();
}

} // namespace pelamira
