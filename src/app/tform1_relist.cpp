#include "app/tform1.h"

#include "photos/jpg_list.h"

#include "formats/raw_names.h"
#include "platform/paths.h"
#include "platform/qt/folder_watch.h"
#include "view/panes_controller.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace pelamira {

namespace {

// While the compare view holds its photos by their places, a new listing waits for it to close.
constexpr int kRelistRetryMs = 1000;

bool isOwnOrHidden(const std::string& name)
{
    // The selection file and its temporary copies are written by this program itself: a save is no
    // change of the folder's photos. Nor are the sidecars, which this program writes too (and
    // whose shots find them on disk when they are written, copied or moved).
    if (name.empty() || name.front() == '.' || isSidecarName(name))
        return true;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return upper == "SELECT.TXT";
}

} // namespace

void TForm1::writeCaption()
{
    setWindowTitle(QString::fromStdString("Pelamira - " + session_->sourceDir() + " ("
        + std::to_string(session_->photoList().size()) + " 張照片)"));
}

void TForm1::watchFolder()
{
    if (!folderWatch_) {
        folderWatch_ = new FolderWatch([](const std::string& name) { return !isOwnOrHidden(name); }, this);
        connect(folderWatch_, &FolderWatch::changed, this, [this] { runHandler([this] { relistFolder(); }); });
    }
    if (folderWatch_->folder() != session_->sourceDir())
        folderWatch_->watch(session_->sourceDir());
}

void TForm1::relistFolder()
{
    if (!folderShown_ || session_->sourceDir().empty())
        return;
    if (screen() == Screen::Compare || screen() == Screen::PhotoOverCompare) {
        QTimer::singleShot(kRelistRetryMs, this, [this] { runHandler([this] { relistFolder(); }); });
        return;
    }
    const ListedPlace place = listedPlace();
    const SortingSession::Relisted relisted
        = session_->relistPhotos(photoListPattern(session_->sourceDir()));
    if (!relisted.changed)
        return;
    showListedAgain(place);
    if (!relisted.message.empty())
        dialogs_.showMessage(relisted.message);
}

TForm1::ListedPlace TForm1::listedPlace() const
{
    ListedPlace place;
    place.before = session_->photoList();
    const long long current = currentPhotoIndex();
    place.cellPosition = gridPage().photoIndex(DrawGrid1->col(), DrawGrid1->row());
    if (session_->isPhoto(current))
        place.currentName = afterLastSeparator(place.before[static_cast<std::size_t>(current)]);
    return place;
}

void TForm1::showListedAgain(const ListedPlace& place)
{
    const std::vector<std::string>& before = place.before;
    const std::string& currentName = place.currentName;
    const long long cellPosition = place.cellPosition;
    // What was told of broken photos stays told: they are known by their names now.
    const std::vector<std::string>& photos = session_->photoList();
    std::unordered_map<std::string, long long> indexOfName;
    for (std::size_t i = 0; i < photos.size(); ++i)
        indexOfName.emplace(afterLastSeparator(photos[i]), static_cast<long long>(i));
    const auto moved = [&](long long index) -> long long {
        if (index < 0 || index >= static_cast<long long>(before.size()))
            return -1;
        const auto found = indexOfName.find(afterLastSeparator(before[static_cast<std::size_t>(index)]));
        return found == indexOfName.end() ? -1 : found->second;
    };
    std::set<long long> reported;
    for (const long long index : reportedFailures_)
        if (const long long now = moved(index); now >= 0)
            reported.insert(now);
    reportedFailures_ = std::move(reported);
    std::vector<Failure> pending;
    for (Failure failure : pendingFailures_)
        if (const long long now = moved(failure.position); now >= 0) {
            failure.position = now;
            pending.push_back(std::move(failure));
        }
    pendingFailures_ = std::move(pending);

    writeCaption();
    showCounts();
    showFilter();
    // The photo that was current stays current, wherever it stands now; when it is gone, the
    // photo that took its place.
    long long position = cellPosition;
    if (const auto found = indexOfName.find(currentName); !currentName.empty() && found != indexOfName.end())
        position = session_->positionFrom(found->second);
    const long long last = std::max<long long>(0, static_cast<long long>(session_->shownCount()) - 1);
    position = std::clamp<long long>(position, 0, last);
    const std::int32_t pageBefore = PageStart;
    showPhotoInGrid(position);
    if (PageStart == pageBefore) {
        // The same page, with other photos in its cells.
        writePageLabel();
        ClearThumbnails();
        DrawGrid1->update();
    }
    if (photoViewOpen())
        panes_->followGrid();
}

} // namespace pelamira
