/*
 * Turns a stream of inotify events on one folder into single changed() signals. The socket
 * notifier calls readEvents(), which drains the queue, tracks files still being written in
 * writing_, and restarts the quiet timer when something relevant came. When the timer runs out,
 * settle() either emits changed() or waits another round for open files. Everything runs through
 * the event loop of the object's thread, so the state needs no lock.
 */
#include "platform/qt/folder_watch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace pelamira {

namespace {

constexpr std::uint32_t kEntryEvents
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

FolderWatch::FolderWatch(std::function<bool(const std::string& name)> matters, QObject* parent)
    : QObject(parent)
    , matters_(std::move(matters))
    , quietTimer_(new QTimer(this))
{
    // Single shot: each relevant batch of events starts it anew, so it fires only after a full
    // quiet period.
    quietTimer_->setSingleShot(true);
    connect(quietTimer_, &QTimer::timeout, this, [this] { settle(); });
}

FolderWatch::~FolderWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FolderWatch::watch(const std::string& folder)
{
    stop();
    folder_ = folder;
    // The inotify instance and its notifier are made once and serve each later folder; only the
    // watch is exchanged.
    if (fd_ < 0) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return false;
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }
    watch_ = ::inotify_add_watch(fd_, folder.c_str(), kEntryEvents | IN_ONLYDIR);
    return watch_ >= 0;
}

void FolderWatch::stop()
{
    if (fd_ >= 0 && watch_ >= 0)
        ::inotify_rm_watch(fd_, watch_);
    // Clearing the pending state along with the watch keeps a report about the old folder from
    // being emitted after the switch.
    watch_ = -1;
    folder_.clear();
    pending_ = false;
    writing_.clear();
    quietTimer_->stop();
}

void FolderWatch::readEvents()
{
    // Aligned for the cast to inotify_event below. Events vary in length, as each is followed by
    // event->len bytes of name, so the loop steps by both sizes.
    alignas(inotify_event) char buffer[16384];
    bool relevant = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so an emptied queue ends the loop here with an error
        // instead of hanging the window.
        if (n <= 0)
            break;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            // Events of a watch left behind (another folder's) may still be queued.
            if (event->wd != watch_ && !(event->mask & IN_Q_OVERFLOW))
                continue;
            // An overflow means events were lost, and the other two concern the folder itself.
            // None carries an entry name to filter, so they count without asking matters_.
            if (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) {
                relevant = true;
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            const std::string name(event->name);
            if (matters_ && !matters_(name))
                continue;
            // Only a created file is held as unfinished; one renamed into the folder is not
            // entered here and waits just for the quiet period.
            if (event->mask & IN_CREATE)
                writing_[name] = std::chrono::steady_clock::now();
            else if (event->mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM))
                writing_.erase(name);
            relevant = true;
        }
    }
    if (!relevant)
        return;
    pending_ = true;
    quietTimer_->start(quiet_);
}

void FolderWatch::settle()
{
    if (!pending_)
        return;
    // A photo still being copied in would be listed half-written: wait for it (or for long
    // enough that its writer has surely stalled).
    const auto now = std::chrono::steady_clock::now();
    // Files held longer than longestWrite_ are given up, so that one never closed cannot block the
    // report for good.
    for (auto it = writing_.begin(); it != writing_.end();) {
        if (now - it->second > longestWrite_)
            it = writing_.erase(it);
        else
            ++it;
    }
    if (!writing_.empty()) {
        // Looks again after another quiet period. With 700 ms, a file created at 0 s and closed at
        // 5 s is reported at about 5.7 s, as the close event restarts the timer too.
        quietTimer_->start(quiet_);
        return;
    }
    pending_ = false;
    emit changed();
}

} // namespace pelamira
