/*
 * Feeds the session's ticks and category names to the XMP sidecar writer. Changes are reported as
 * photo indexes to the sync object, which calls back into sidecarJobs to turn them into jobs from
 * the current ticks and shot table; writing all sidecars builds the jobs at once and hands them
 * over directly. Until setSidecarWork has supplied the timer and the writer, these calls write
 * nothing.
 */
#include "session/sorting_session.h"

namespace pelamira {

void SortingSession::setSidecarWork(Timer& timer, BackgroundWork& writer, SidecarSync::Told told)
{
    if (sidecars_)
        sidecars_->settle();
    // The callback keeps `this`, so the sync object must not outlive the session or be called
    // after it.
    sidecars_ = std::make_unique<SidecarSync>(
        timer, writer, [this](const std::vector<long long>& photos) { return sidecarJobs(photos); });
    sidecars_->setTold(std::move(told));
    sidecars_->setNaming(sidecarSettings_.naming);
}

void SortingSession::setSidecarSettings(const SidecarSettings& settings)
{
    sidecarSettings_ = settings;
    // Outside 0 to kCategoryCount the value becomes 0, no reject category, which keeps the shift
    // in sidecarChoices in range.
    if (sidecarSettings_.reject < 0 || sidecarSettings_.reject > kCategoryCount)
        sidecarSettings_.reject = 0;
    if (sidecars_)
        sidecars_->setNaming(settings.naming);
}

SidecarChoices SortingSession::sidecarChoices(long long photo) const
{
    SidecarChoices choices;
    const std::uint8_t ticked = counts_.ticks(photo);
    // Category n is bit n - 1: ticks of binary 101 give the keywords of categories 1 and 3.
    for (int n = 1; n <= kCategoryCount; ++n)
        if (ticked & (1u << (n - 1)))
            choices.keywords.push_back(keywordText(categoryName(n), n));
    const int reject = sidecarSettings_.reject;
    choices.rejected = reject != 0 && (ticked & (1u << (reject - 1))) != 0;
    return choices;
}

std::vector<SidecarJob> SortingSession::sidecarJobs(const std::vector<long long>& photos) const
{
    std::vector<SidecarJob> jobs;
    jobs.reserve(photos.size());
    for (const long long photo : photos)
        if (isPhoto(photo))
            jobs.push_back(sidecarJob((*shots_)[static_cast<std::size_t>(photo)], sidecarChoices(photo)));
    return jobs;
}

std::size_t SortingSession::writeAllSidecars()
{
    // Does not ask whether sidecars are switched on, unlike the two change handlers below.
    if (!sidecars_ || readOnly_)
        return 0;
    std::vector<long long> all(photos_->size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<long long>(i);
    std::vector<SidecarJob> jobs = sidecarJobs(all);
    const std::size_t count = jobs.size();
    sidecars_->write(std::move(jobs));
    return count;
}

void SortingSession::settleSidecars()
{
    if (sidecars_)
        sidecars_->settle();
}

void SortingSession::sidecarsChanged(long long photo)
{
    if (sidecars_ && sidecarSettings_.on && !readOnly_)
        sidecars_->changed(photo);
}

void SortingSession::categorySidecarsChanged(int category)
{
    if (!sidecars_ || !sidecarSettings_.on || readOnly_ || category < 1 || category > kCategoryCount)
        return;
    // Every shot that holds the category holds its name as keywords.
    for (const long long photo : photosMatching(PhotoFilter {}.toggled(category)))
        sidecars_->changed(photo);
}

} // namespace pelamira
