/*
 * Overlays the stored gap on the default grouping settings; the hash limit keeps its default.
 */
#include "bursts/burst_preferences.h"

#include "platform/preferences.h"

namespace pelamira {

BurstSettings burstSettingsFrom(const Preferences& preferences)
{
    BurstSettings settings;
    // Zero is accepted and joins only equal capture times.
    if (const auto gap = preferences.integer(kBurstGapKey); gap && *gap >= 0 && *gap <= kMaxBurstGapMs)
        settings.gapMs = *gap;
    return settings;
}

} // namespace pelamira
