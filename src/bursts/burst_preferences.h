#pragma once

#include "bursts/burst_grouping.h"

namespace pelamira {

class Preferences;

// The preference that holds the longest time between two frames of a burst, in milliseconds.
inline constexpr char kBurstGapKey[] = "bursts.gap_ms";
// The longest gap taken from the preferences: an hour. Anything longer, negative or not a whole
// number means the default.
inline constexpr long long kMaxBurstGapMs = 3'600'000;

// The grouping's settings as the preferences give them; the defaults for what they lack.
BurstSettings burstSettingsFrom(const Preferences& preferences);

} // namespace pelamira
