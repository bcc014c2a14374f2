#pragma once

#include "platform/background_work.h"
#include "platform/timer.h"
#include "sidecars/sidecar_files.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelamira {

// Keeps the XMP sidecars of the open folder's shots up to date with their ticks: shots whose
// choices changed are collected on the window's thread and written a moment later, in batches, on
// the writer's thread, never on the window's. What could not be written is told once per opening
// of the folder.
class SidecarSync {
public:
    // The jobs of the shots (by index, as the session knows them now).
    using Jobs = std::function<std::vector<SidecarJob>(const std::vector<long long>& shots)>;
    using Told = std::function<void(const std::string& message)>;

    SidecarSync(Timer& timer, BackgroundWork& writer, Jobs jobs);
    SidecarSync(const SidecarSync&) = delete;
    SidecarSync& operator=(const SidecarSync&) = delete;
    // What went wrong is heard here, on the window's thread.
    void setTold(Told told) { told_ = std::move(told); }
    void setNaming(SidecarNaming naming) { naming_ = naming; }

    // The shots' choices changed: their sidecars are written within kDelayMs and the write's time.
    void changed(long long shot);
    static constexpr std::int64_t kDelayMs = 250;
    // The pending shots' jobs are taken now: their indices are about to change.
    void takePending();
    // Jobs to write after those already queued (the whole folder, when the sidecars are switched
    // on); started at once.
    void write(std::vector<SidecarJob> jobs);
    // Jobs written since the writer was last idle, for a progress display.
    int jobsDone() const;
    bool idle() const { return !writer_.busy() && queue_.empty() && pending_.empty(); }
    // Everything pending or queued is written now, and heard; the caller waits for it.
    void settle();
    // A folder was opened: what was told of the last one may be told again.
    void folderOpened() { told_paths_.clear(); }

    struct Tally {
        int written = 0;
        int unchanged = 0;
        int problems = 0;
    };
    // What was written since the sync was made (tests and the benchmark).
    const Tally& tally() const { return tally_; }

    // What the user is told of sidecars that were left alone or could not be written.
    static std::string problemMessage(const std::vector<SidecarOutcome>& problems);

private:
    void fire();
    void kick();
    void heard(const std::vector<SidecarOutcome>& outcomes);

    Timer& timer_;
    BackgroundWork& writer_;
    Jobs jobs_;
    Told told_;
    SidecarNaming naming_ = SidecarNaming::PerFile;
    // Shots waiting for the timer; `marked_` keeps each in once.
    std::vector<long long> pending_;
    std::vector<bool> marked_;
    bool timerRunning_ = false;
    std::vector<SidecarJob> queue_;
    std::shared_ptr<std::atomic<int>> progress_ = std::make_shared<std::atomic<int>>(0);
    int doneBefore_ = 0;
    std::set<std::pair<std::string, int>> told_paths_;
    Tally tally_;
};

} // namespace pelamira
