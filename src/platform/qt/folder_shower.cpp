#include "platform/qt/folder_shower.h"

#include "platform/user_folders.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace pelamira {

namespace {

// A file manager that is started for the call (D-Bus activation) may take a few seconds; a
// service that answers not at all must not hold the window for long.
constexpr int kServiceTimeoutMs = 10000;
// xdg-open ends at once when it hands the folder on, or fails; on a desktop it does not know it
// runs the file manager itself and lives as long as that.
constexpr auto kXdgOpenVerdict = std::chrono::seconds(3);

} // namespace

FolderShower::FolderShower()
    : ways_ { [](const QString& uri) {
                 return callShowFolders(QDBusConnection::sessionBus(), uri, kServiceTimeoutMs);
             },
        [] { return queryDefaultFolderHandler(); }, [](const QString& uri) { return runXdgOpen(uri); },
        [] { return serviceOnBus(QDBusConnection::sessionBus()); }, [] { return xdgOpenOnPath(); } }
{
}

FolderShower::FolderShower(Ways ways)
    : ways_(std::move(ways))
{
}

bool FolderShower::show(const std::string& folder) const
{
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(folder)).toString(QUrl::FullyEncoded);
    if (ways_.fileManagerService && ways_.fileManagerService(uri))
        return true;
    // The package declares folders so that file managers offer "Open with Pelamira"; a desktop
    // without a file manager may then take it for the folder handler.
    if (ways_.defaultFolderHandler && ways_.defaultFolderHandler() == QLatin1String(kOwnDesktopEntry))
        return false;
    return ways_.xdgOpen && ways_.xdgOpen(uri);
}

bool FolderShower::canShow() const
{
    if (ways_.hasFileManagerService && ways_.hasFileManagerService())
        return true;
    if (!ways_.hasXdgOpen || !ways_.hasXdgOpen())
        return false;
    const QString handler = ways_.defaultFolderHandler ? ways_.defaultFolderHandler() : QString();
    return !handler.isEmpty() && handler != QLatin1String(kOwnDesktopEntry);
}

bool FolderShower::serviceOnBus(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.interface()->isServiceRegistered(service).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

bool FolderShower::xdgOpenOnPath()
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        const std::string folder = end > start ? rest.substr(start, end - start) : std::string(".");
        if (::access((folder + "/xdg-open").c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool FolderShower::callShowFolders(const QDBusConnection& bus, const QString& uri, int timeoutMs)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowFolders"));
    call << QStringList { uri } << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString FolderShower::queryDefaultFolderHandler()
{
    const auto output = commandOutput({ "xdg-mime", "query", "default", "inode/directory" });
    return output ? QString::fromStdString(*output).trimmed() : QString();
}

bool FolderShower::runXdgOpen(const QString& uri)
{
    const std::string target = uri.toStdString();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv { const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr };
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + kXdgOpenVerdict;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: it is the file manager now. It is reaped whenever it ends, and outlives us.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}

} // namespace pelamira
