#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <string>

class QSocketNotifier;
class QTimer;

namespace pelamira {

// Watches one folder for entries that come, go or are renamed (through inotify), and reports them
// once the folder has been quiet for a moment: an import of many photos is one report, and a file
// still being written (created and not yet closed) holds the report back until it is complete, or
// for a while at most.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    // Only entries whose names `matters` accepts count (the program's own files are left out).
    explicit FolderWatch(std::function<bool(const std::string& name)> matters, QObject* parent = nullptr);
    ~FolderWatch() override;

    // Watches `folder` from now on, in place of the one watched before; false when the system
    // cannot watch it (then nothing is reported).
    bool watch(const std::string& folder);
    void stop();
    const std::string& folder() const { return folder_; }

    // How long the folder must be quiet, and how long a file being written may hold the report back.
    void setQuiet(std::chrono::milliseconds quiet) { quiet_ = quiet; }
    void setLongestWrite(std::chrono::milliseconds longest) { longestWrite_ = longest; }

signals:
    // Entries that matter came, went or were renamed, or the folder itself was moved or removed.
    void changed();

private:
    void readEvents();
    void settle();

    std::function<bool(const std::string& name)> matters_;
    int fd_ = -1;
    int watch_ = -1;
    std::string folder_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* quietTimer_ = nullptr;
    std::chrono::milliseconds quiet_ { 700 };
    std::chrono::milliseconds longestWrite_ { 30000 };
    bool pending_ = false;
    // Files created and not yet closed after writing, with when they were created.
    std::map<std::string, std::chrono::steady_clock::time_point> writing_;
};

} // namespace pelamira
