/*
 * Carries the window's place, and the photo last looked at in a folder, over from one run to the
 * next. The place travels through preferences_, which is filled on first need and shared by the
 * methods here; the photo goes through the session's store under the source folder's path. Nothing
 * of the place is written until the preferences have been loaded.
 */
#include "app/tform1.h"

#include "app/bevel_panel.h"
#include "app/window_place.h"
#include "platform/app_error.h"
#include "platform/paths.h"
#include "platform/preferences.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace pelamira {

namespace {

const char* const kWindowX = "window.x";
const char* const kWindowY = "window.y";
const char* const kWindowWidth = "window.width";
const char* const kWindowHeight = "window.height";
const char* const kWindowMaximized = "window.maximized";

} // namespace

void TForm1::loadPreferences()
{
    // Read once, by whichever part of the window needs them first.
    if (preferences_)
        return;
    preferences_ = std::make_unique<Preferences>(Preferences::defaultPath());
    preferences_->load();
}

// Dereferences preferences_ unchecked, so a caller loads it or tests it first. A write that fails
// with AppError is dropped and the new values stay in memory; other exceptions pass through.
void TForm1::savePreferences()
{
    try {
        preferences_->save();
    } catch (const AppError&) {
    }
}

void TForm1::restoreWindowPlace()
{
    loadPreferences();
    std::optional<QRect> remembered;
    const auto x = preferences_->integer(kWindowX);
    const auto y = preferences_->integer(kWindowY);
    const auto w = preferences_->integer(kWindowWidth);
    const auto h = preferences_->integer(kWindowHeight);
    // The place counts only as a whole: one missing or unusable number discards all four. The
    // bound, 1048576, keeps the casts to int in range. Negative x and y pass, since a screen may
    // lie left of or above the primary one.
    constexpr long long kFar = 1 << 20;
    if (x && y && w && h && std::abs(*x) < kFar && std::abs(*y) < kFar && *w > 0 && *h > 0 && *w < kFar
        && *h < kFar)
        remembered
            = QRect(static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w), static_cast<int>(*h));

    const QSize layoutMinimum = layoutMinimumSize();
    const QRect designed = geometry();
    // The centre decides which screen a window belongs to. When no screen holds the remembered
    // centre any more, the designed place is tried, then the primary screen.
    QScreen* screen = remembered ? QGuiApplication::screenAt(remembered->center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(designed.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        setMinimumSize(layoutMinimum);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize minimum = WindowPlace::minimumOn(layoutMinimum, available);
    // Set before the geometry, because Qt widens a geometry that is smaller than the minimum in
    // force.
    setMinimumSize(minimum);
    setGeometry(WindowPlace::fit(designed, remembered, minimum, available));
    // Maximising comes last, so the fitted geometry is what the window returns to.
    if (preferences_->integer(kWindowMaximized).value_or(0) == 1)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm1::rememberWindowPlace()
{
    if (!preferences_)
        return;
    // A maximised window remembers the place it goes back to as well.
    const QRect place = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    // Without a valid rectangle the earlier four numbers stay, while the maximised flag is still
    // updated.
    if (place.isValid()) {
        preferences_->setInteger(kWindowX, place.x());
        preferences_->setInteger(kWindowY, place.y());
        preferences_->setInteger(kWindowWidth, place.width());
        preferences_->setInteger(kWindowHeight, place.height());
    }
    preferences_->setInteger(kWindowMaximized, isMaximized() ? 1 : 0);
    savePreferences();
}

void TForm1::rememberLastPhoto()
{
    const int photo = currentPhotoIndex();
    // The isPhoto test also guards the index into the list below.
    if (!folderShown_ || !session_->isPhoto(photo) || session_->sourceDir().empty())
        return;
    try {
        session_->store().writeLastPhoto(session_->sourceDir(),
            afterLastSeparator(session_->photoList()[static_cast<std::size_t>(photo)]));
    } catch (const AppError&) {
        // Only the place is lost: the folder opens at its first photo next time.
    }
}

bool TForm1::showLastPhoto()
{
    const auto fileName = session_->store().lastPhoto(session_->sourceDir());
    if (!fileName)
        return false;
    const auto& photos = session_->photoList();
    // Matched by file name, since a photo's index shifts when files come or go. False leaves the
    // grid untouched.
    for (std::size_t index = 0; index < photos.size(); ++index)
        if (afterLastSeparator(photos[index]) == *fileName) {
            showPhotoInGrid(static_cast<long long>(index));
            return true;
        }
    return false;
}

} // namespace pelamira
