/*
 * Gathers changed shots into sidecar jobs and feeds them to a background writer one batch at a
 * time. Changed shots wait in `pending_` until the timer fires, or until write() or settle() takes
 * them sooner; they then become jobs in `queue_`, which kick() hands over whole when the writer is
 * free. Each batch's completion counts its jobs, starts the next batch and tallies the outcomes.
 * The work on the writer gets its own copies and shared pointers, so it touches no member.
 */
#include "sidecars/sidecar_sync.h"

#include "platform/system_reason.h"

#include <algorithm>
#include <cerrno>
#include <exception>

namespace pelamira {

namespace {

constexpr std::size_t kListedProblems = 10;

} // namespace

SidecarSync::SidecarSync(Timer& timer, BackgroundWork& writer, Jobs jobs)
    : timer_(timer)
    , writer_(writer)
    , jobs_(std::move(jobs))
{
}

void SidecarSync::changed(long long shot)
{
    if (shot < 0)
        return;
    const auto at = static_cast<std::size_t>(shot);
    // Doubling keeps growth rare: with 6 marks, shot 6 makes room for 12.
    if (at >= marked_.size())
        marked_.resize(std::max(at + 1, marked_.size() * 2), false);
    if (marked_[at])
        return;
    marked_[at] = true;
    pending_.push_back(shot);
    // A running timer is not restarted, so steady ticking cannot put the write off: changes at 0
    // and 200 ms both go at 250.
    if (!timerRunning_) {
        timerRunning_ = true;
        timer_.start(kDelayMs, [this] { fire(); });
    }
}

void SidecarSync::takePending()
{
    if (timerRunning_) {
        timer_.stop();
        timerRunning_ = false;
    }
    if (pending_.empty())
        return;
    std::vector<long long> shots = std::move(pending_);
    pending_.clear();
    // Unmarked here, a shot that changes again is collected anew for a later batch.
    for (const long long shot : shots)
        marked_[static_cast<std::size_t>(shot)] = false;
    std::sort(shots.begin(), shots.end());
    std::vector<SidecarJob> jobs = jobs_(shots);
    for (SidecarJob& job : jobs)
        queue_.push_back(std::move(job));
}

void SidecarSync::fire()
{
    // Cleared first, so that takePending() does not stop a timer that has already fired.
    timerRunning_ = false;
    takePending();
    kick();
}

void SidecarSync::write(std::vector<SidecarJob> jobs)
{
    // Shots already pending go into the queue ahead of the given jobs.
    takePending();
    for (SidecarJob& job : jobs)
        queue_.push_back(std::move(job));
    kick();
}

int SidecarSync::jobsDone() const
{
    return doneBefore_ + progress_->load();
}

void SidecarSync::kick()
{
    // Jobs left queued while the writer is busy are picked up by the kick() in the batch's
    // completion.
    if (writer_.busy() || queue_.empty())
        return;
    auto batch = std::make_shared<std::vector<SidecarJob>>(std::move(queue_));
    queue_.clear();
    auto outcomes = std::make_shared<std::vector<SidecarOutcome>>();
    progress_->store(0);
    writer_.run(
        [batch, outcomes, naming = naming_, progress = progress_] {
            try {
                *outcomes = writeSidecarBatch(*batch, naming, [&progress] { progress->fetch_add(1); });
            } catch (const std::exception&) {
                // Out of memory: the batch is told as not written, the writer's thread goes on.
                for (const SidecarJob& job : *batch)
                    outcomes->push_back({ SidecarOutcome::Kind::Failed,
                        job.files.empty() ? std::string() : job.files.front(), ENOMEM });
            }
        },
        [this, batch, outcomes] {
            // The batch moves from the running count to the finished one, so jobsDone() stays
            // level: 0 + 3 becomes 3 + 0.
            doneBefore_ += static_cast<int>(batch->size());
            progress_->store(0);
            // The next batch starts before anything is told: a message box holds its caller.
            kick();
            if (idle())
                doneBefore_ = 0;
            heard(*outcomes);
        });
}

void SidecarSync::heard(const std::vector<SidecarOutcome>& outcomes)
{
    std::vector<SidecarOutcome> problems;
    for (const SidecarOutcome& outcome : outcomes) {
        switch (outcome.kind) {
        case SidecarOutcome::Kind::Written:
            ++tally_.written;
            break;
        case SidecarOutcome::Kind::Unchanged:
            ++tally_.unchanged;
            break;
        default:
            ++tally_.problems;
            // The key is path and kind: the same problem is told once, another kind for that path
            // again.
            if (told_paths_.emplace(outcome.path, static_cast<int>(outcome.kind)).second)
                problems.push_back(outcome);
        }
    }
    if (!problems.empty() && told_)
        told_(problemMessage(problems));
}

void SidecarSync::settle()
{
    takePending();
    // Looped because a finished batch may have started the next from its completion.
    for (;;) {
        if (writer_.busy()) {
            writer_.finish();
            continue;
        }
        if (queue_.empty())
            break;
        kick();
    }
}

std::string SidecarSync::problemMessage(const std::vector<SidecarOutcome>& problems)
{
    std::string text = "以下 XMP 附檔沒有寫入勾選（檔案保持原樣）：";
    const std::size_t listed = std::min(problems.size(), kListedProblems);
    for (std::size_t i = 0; i < listed; ++i) {
        const SidecarOutcome& problem = problems[i];
        text += "\n" + problem.path + "：";
        switch (problem.kind) {
        case SidecarOutcome::Kind::Unparsable:
            text += "不是能安全讀取和改寫的 XMP 內容";
            break;
        case SidecarOutcome::Kind::Refused:
            text += problem.error == ELOOP ? "是符號連結，不經由連結寫入" : "不是一般檔案";
            break;
        default:
            text += systemReason(problem.error);
        }
    }
    // With 12 problems, 10 are listed and 2 are passed on here.
    text += moreNotListed(problems.size() - listed, "個");
    return text;
}

} // namespace pelamira
