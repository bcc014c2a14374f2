#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <string>

namespace pelamira {

// The desktop entry this program installs. A desktop that opens folders with it by default would
// start a second Pelamira on the copy's result instead of showing it.
inline constexpr char kOwnDesktopEntry[] = "pelamira.desktop";

// Shows a folder in the desktop's file manager: through the file manager's D-Bus interface
// (org.freedesktop.FileManager1, as browsers do for "show in folder") when a service answers,
// else through xdg-open, unless the desktop would open folders with this program itself.
class FolderShower {
public:
    // The ways to the file manager, tried in this order; tests put fakes in their place.
    struct Ways {
        // ShowFolders with the folder's file: URI; true when a service answered without an error.
        std::function<bool(const QString& uri)> fileManagerService;
        // The desktop entry (as "org.gnome.Nautilus.desktop") that opens inode/directory; empty
        // when no default is known.
        std::function<QString()> defaultFolderHandler;
        // Hands the URI to xdg-open; true when it showed it.
        std::function<bool(const QString& uri)> xdgOpen;
        // Whether a file manager's service is on the bus, or can be started there; whether
        // xdg-open is there to run.
        std::function<bool()> hasFileManagerService;
        std::function<bool()> hasXdgOpen;
    };

    // The real ways, on the session bus.
    FolderShower();
    explicit FolderShower(Ways ways);

    // True when something showed the folder.
    bool show(const std::string& folder) const;
    // True when a way to show folders is there: a file manager's service on the bus (running or
    // started on demand), or xdg-open with a folder handler that is not this program.
    bool canShow() const;

    // The real ways, one by one.
    static bool callShowFolders(const QDBusConnection& bus, const QString& uri, int timeoutMs);
    static QString queryDefaultFolderHandler();
    static bool runXdgOpen(const QString& uri);
    static bool serviceOnBus(const QDBusConnection& bus);
    static bool xdgOpenOnPath();

private:
    Ways ways_;
};

} // namespace pelamira
