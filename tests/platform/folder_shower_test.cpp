/*
 * Checks how a folder is shown on the desktop: by a file manager's D-Bus service first, else by
 * xdg-open, unless folders open with Pelamira itself. The first two tests put lambdas into
 * FolderShower::Ways and check the order of calls and the answers. The others run the static
 * functions on real mechanisms: a private bus with a fake file manager on its own thread, and
 * shell scripts found through PATH. The bus test is skipped when no bus can be started.
 */
#include "platform/qt/folder_shower.h"

#include "support/environment_variable.h"
#include "support/temp_dir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>

namespace pelamira {
namespace {

using test::TempDir;
using test::writeBytes;

TEST(FolderShowerTest, TriesTheFileManagerServiceThenXdgOpenButNeverThroughItself)
{
    // A row gives what the three ways answer, then the outcome and the calls expected, in order
    // and parted by spaces. With no service and pelamira.desktop as handler the calls stop at the
    // handler, since xdg-open would lead back to this program.
    const struct {
        const char* what;
        bool serviceAnswers;
        const char* handler;
        bool xdgOpenShows;
        bool shown;
        const char* calls;
    } cases[] = {
        { "a file manager service answers", true, "pelamira.desktop", true, true, "service" },
        { "no service: xdg-open", false, "org.gnome.Nautilus.desktop", true, true,
            "service handler xdg-open" },
        { "no service, no known default: xdg-open may still know one", false, "", true, true,
            "service handler xdg-open" },
        { "no service, folders open with Pelamira", false, "pelamira.desktop", true, false,
            "service handler" },
        { "nothing shows it", false, "pcmanfm.desktop", false, false, "service handler xdg-open" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string calls;
        QStringList uris;
        const auto note
            = [&calls](const char* call) { calls += calls.empty() ? call : std::string(" ") + call; };
        const FolderShower shower(FolderShower::Ways { [&](const QString& uri) {
                                                          note("service");
                                                          uris << uri;
                                                          return c.serviceAnswers;
                                                      },
            [&] {
                note("handler");
                return QString::fromUtf8(c.handler);
            },
            [&](const QString& uri) {
                note("xdg-open");
                uris << uri;
                return c.xdgOpenShows;
            } });
        // The path mixes what needs escaping with what does not: the space becomes %20 and 照 its
        // UTF-8 bytes %E7%85%A7, while slashes and parentheses stay. The service and xdg-open
        // record into one list, as both must get the same URI.
        EXPECT_EQ(shower.show("/home/ann/照片分類/a b(分類)_20240305140709"), c.shown);
        EXPECT_EQ(calls, c.calls);
        for (const QString& uri : uris)
            EXPECT_EQ(uri.toStdString(),
                "file:///home/ann/%E7%85%A7%E7%89%87%E5%88%86%E9%A1%9E/"
                "a%20b(%E5%88%86%E9%A1%9E)_20240305140709");
    }
}

// Whether anything can show a folder is known without starting anything: a file manager's service
// on the bus, or xdg-open with a known folder handler that is not this program.
TEST(FolderShowerTest, CanShowOnlyWhatAServiceOrAKnownHandlerWouldShow)
{
    struct Case {
        const char* what;
        bool service;
        bool xdgOpen;
        const char* handler;
        bool can;
    };
    // An empty handler is where canShow() is stricter than show(): there xdg-open is still tried,
    // here the answer is no. A service is enough by itself, even without xdg-open.
    const Case cases[] = {
        { "a file manager's service", true, false, "", true },
        { "xdg-open and a file manager", false, true, "org.gnome.Nautilus.desktop", true },
        { "xdg-open without a known handler", false, true, "", false },
        { "folders open with Pelamira", false, true, "pelamira.desktop", false },
        { "no xdg-open", false, false, "org.gnome.Nautilus.desktop", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The way that calls the service stays unset and xdgOpen reports a failure when run, so
        // the answer has to come from the three queries.
        FolderShower::Ways ways;
        ways.defaultFolderHandler = [&] { return QString::fromUtf8(c.handler); };
        ways.hasFileManagerService = [&] { return c.service; };
        ways.hasXdgOpen = [&] { return c.xdgOpen; };
        ways.xdgOpen = [](const QString&) {
            ADD_FAILURE() << "nothing is started to find out";
            return false;
        };
        EXPECT_EQ(FolderShower(ways).canShow(), c.can);
    }
}

// A bus of the test's own, with no service files: nothing is started on it by activation.
class PrivateBus {
public:
    // Returns early with the address still empty when the daemon is not found or does not answer
    // in time. The configuration lets any client own any name, so the fake file manager can claim
    // its own.
    explicit PrivateBus(const TempDir& dir)
    {
        const std::string socket = dir.file("bus");
        writeBytes(dir.file("bus.conf"),
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path="
                + socket
                + "</listen><auth>EXTERNAL</auth>"
                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                  "</busconfig>\n");
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        // --nofork keeps the daemon a child of this process, so the destructor can end it;
        // --print-address makes it write the address that is read below.
        daemon_.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                QStringLiteral("--config-file=") + QString::fromStdString(dir.file("bus.conf")) });
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
            return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    // Empty when no bus could be started.
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// What a file manager offers on the bus; it answers on a thread of its own, since the caller
// waits for the answer.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Called from the test's thread while the slot runs on another, hence the lock and the copy
    // returned.
    QStringList shown()
    {
        QMutexLocker lock(&mutex_);
        return shown_;
    }

public slots:
    // The slot's name and parameter types form the D-Bus method: a list of strings and a string.
    // Changing either would leave the caller's request without a match.
    void ShowFolders(const QStringList& uris, const QString& startupId)
    {
        QMutexLocker lock(&mutex_);
        shown_ << uris << QStringLiteral("startup id: ") + startupId;
    }

private:
    QMutex mutex_;
    QStringList shown_;
};

TEST(FolderShowerTest, AsksTheFileManagerOverTheBusWhenOneIsThere)
{
    TempDir dir;
    const PrivateBus bus(dir);
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no D-Bus bus could be started (the Debian package dbus provides dbus-daemon)";
    // Each connection is let go by name once no handle to it is left; libdbus aborts when a
    // private connection is dropped unclosed.
    QThread serviceThread;
    auto service = std::make_unique<FakeFileManager>();
    service->moveToThread(&serviceThread);
    serviceThread.start();
    {
        QDBusConnection client
            = QDBusConnection::connectToBus(bus.address(), QStringLiteral("folder-shower-client"));
        ASSERT_TRUE(client.isConnected());
        const QString uri = QStringLiteral("file:///home/ann/x");

        // Nobody there: told at once, as an error.
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(FolderShower::callShowFolders(client, uri, 20000));
        // Half of the 20000 ms allowed for an answer, so passing means an error came back and the
        // call did not just time out.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));

        QDBusConnection serviceBus
            = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-file-manager"));
        // Registered before the name is claimed: once the name is on the bus, a call to it finds
        // the object.
        ASSERT_TRUE(serviceBus.registerObject(
            QStringLiteral("/org/freedesktop/FileManager1"), service.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        EXPECT_TRUE(FolderShower::callShowFolders(client, uri, 20000));
        EXPECT_EQ(service->shown(), (QStringList { uri, QStringLiteral("startup id: ") }));
        serviceBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    QDBusConnection::disconnectFromBus(QStringLiteral("folder-shower-client"));
    // Destroying a running QThread aborts the program, so its event loop is ended and waited for
    // before the thread and the service go out of scope.
    serviceThread.quit();
    serviceThread.wait();
}

// The desktop's own tools, as scripts that stand in for them in PATH.
TEST(FolderShowerTest, ReadsTheDefaultFolderHandlerAndTheOutcomeOfXdgOpen)
{
    TempDir dir;
    const auto script = [&dir](const std::string& name, const std::string& body) {
        writeBytes(dir.file(name), "#!/bin/sh\n" + body + "\n");
        ::chmod(dir.file(name).c_str(), 0755);
    };
    // Prints the desktop file only for exactly these arguments; with others the bracket test fails
    // and there is no output.
    script("xdg-mime", "[ \"$*\" = \"query default inode/directory\" ] && echo pelamira.desktop");
    // Records its first argument and exits with XDG_OPEN_STATUS, or 0 when that is unset, so one
    // script serves success and failure.
    script("xdg-open", "echo \"$1\" > " + dir.file("opened") + "; exit ${XDG_OPEN_STATUS:-0}");
    // PATH holds just this folder, which keeps the desktop's real tools out of reach. The scripts
    // still work, as they use shell built-ins and absolute paths.
    const test::EnvironmentVariable path("PATH", dir.path());

    EXPECT_EQ(FolderShower::queryDefaultFolderHandler().toStdString(), "pelamira.desktop");

    const QString uri = QStringLiteral("file:///home/ann/x");
    EXPECT_TRUE(FolderShower::runXdgOpen(uri));
    EXPECT_EQ(test::readBytes(dir.file("opened")), "file:///home/ann/x\n");
    {
        const test::EnvironmentVariable failing("XDG_OPEN_STATUS", "4");
        EXPECT_FALSE(FolderShower::runXdgOpen(uri));
    }
    // A file manager run by xdg-open in the foreground: still running is shown.
    script("xdg-open", "exec /bin/sleep 10");
    EXPECT_TRUE(FolderShower::runXdgOpen(uri));

    ::unlink(dir.file("xdg-mime").c_str());
    ::unlink(dir.file("xdg-open").c_str());
    // With both scripts gone PATH offers neither tool: the handler is then empty and opening
    // counts as not shown.
    EXPECT_TRUE(FolderShower::queryDefaultFolderHandler().isEmpty());
    EXPECT_FALSE(FolderShower::runXdgOpen(uri));
}

} // namespace
} // namespace pelamira

#include "folder_shower_test.moc"
