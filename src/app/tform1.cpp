#include "app/tform1.h"

#include "app/bevel_panel.h"
#include "app/pelamira_application.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/state_folder.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>

namespace pelamira {

TForm1::TForm1(Dialogs& dialogs, const std::string& programPath, QWidget* parent,
    std::unique_ptr<DecodeExecutor> executor)
    : TForm1(dialogs, programPath, settingsPlace(programPath, SettingsPlaceProbe::system()), parent,
        std::move(executor))
{
}

TForm1::TForm1(Dialogs& dialogs, const std::string& programPath, SettingsPlace place, QWidget* parent,
    std::unique_ptr<DecodeExecutor> executor)
    : QWidget(parent)
    , dialogs_(dialogs)
    , programPath_(programPath)
    , place_(std::move(place))
    , executor_(std::move(executor))
    , session_(std::make_unique<SortingSession>(StateStore(stateFolder())))
{
    buildLayout();
    // A folder dropped from a file manager opens like a chosen one.
    setAcceptDrops(true);
    keepSelection();
    setSidecarWork(nullptr, nullptr);
    restoreSidecarSettings();
    FormCreate();
    restoreWindowPlace();
    restorePictureForm();
}

TForm1::~TForm1()
{
    // The controls outlive the members they call into: a name box that had the focus tells the
    // end of its edit while it is destroyed, after the session has gone. Nothing of theirs may
    // reach this window any more.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void TForm1::FormCreate()
{
    SettingsIni = std::make_unique<IniFile>(place_.settingsFile);
    AppDir = folderPart(programPath_);
    thumbLoader_ = std::make_unique<ThumbLoader>(
        executor_ ? std::move(executor_) : std::make_unique<ThreadPoolExecutor>());
    connect(thumbLoader_.get(), &ThumbLoader::pictureReady, this,
        [this](const std::string& path, long long position, const QImage& picture, const QImage& stretched) {
            runHandler([&] { pictureArrived(path, position, picture, stretched); });
        });
    connect(thumbLoader_.get(), &ThumbLoader::pictureFailed, this,
        [this](const std::string& path, long long position, const std::string& message) {
            runHandler([&] { pictureFailed(path, position, message); });
        });
    buildPanes();
    buildBursts();
    connect(thumbLoader_.get(), &ThumbLoader::shownDone, this, [this] {
        if (!pendingFailures_.empty())
            runHandler([this] { reportFailures(); });
    });
    ActivatedOnce = false;
    PageStart = 0;
    if (auto* app = PelamiraApplication::instance())
        app->setExceptionHandler([this](const std::exception& error) { ShowAppException(error); });
}

void TForm1::ShowAppException(const std::exception& error)
{
    dialogs_.showMessage(error.what());
}

void TForm1::runHandler(const std::function<void()>& handler)
{
    // Qt's own frames are built without exception support, so nothing may unwind into them: an
    // exception that leaves a handler is shown here and the program runs on.
    try {
        handler();
    } catch (const std::exception& error) {
        ShowAppException(error);
    } catch (...) {
        ShowAppException(std::runtime_error("Unknown error"));
    }
}

std::array<QLineEdit*, 6> TForm1::categoryEdits() const
{
    return { Edit1, Edit2, Edit3, Edit4, Edit5, Edit6 };
}

std::array<QCheckBox*, 6> TForm1::categoryBoxes() const
{
    return { CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6 };
}

bool TForm1::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        runHandler([this] { FormActivate(); });
    return QWidget::event(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Not every window system activates a new window (a bare X server does not), so the first
    // activation also comes right after the first show.
    if (!firstShowDone_) {
        firstShowDone_ = true;
        QTimer::singleShot(0, this, [this] { runHandler([this] { FormActivate(); }); });
    }
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        runHandler([this] { FormWindowStateChange(); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    runHandler([this] { FormClose(); });
    event->accept();
}

void TForm1::paintEvent(QPaintEvent*)
{
    runHandler([this] { FormPaint(); });
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRightAnchored();
    if (compareView_)
        compareView_->setGeometry(photoViewGeometry());
    if (photoView_)
        photoView_->setGeometry(photoViewGeometry());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The cells follow the grid's size at once, not only at the window's next paint.
    if (watched == DrawGrid1 && event->type() == QEvent::Resize)
        runHandler([this] { ResizeGrid(); });
    if (watched == DrawGrid1 && opensPhotoView(event))
        return true;
    if (watched == DrawGrid1 && event->type() == QEvent::Wheel) {
        runHandler([&] { wheelPages(static_cast<const QWheelEvent&>(*event)); });
        return true;
    }
    if ((watched == readOnlyNotice_ || watched == tickNotice_)
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        placeSidecarControls();
    if (watched == DrawGrid1 && event->type() == QEvent::ToolTip) {
        bool shown = false;
        runHandler([&] { shown = showCellToolTip(static_cast<const QHelpEvent&>(*event)); });
        if (shown)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pelamira
