/*
 * Ties each InspectToggle to its flag, its preference name and the part to be measured for it.
 * memberOf() alone pairs toggles with flags, so on() and flip() need no switch of their own, and
 * kKeys serves both reading and writing the preferences.
 */
#include "view/inspect_toggles.h"

#include "platform/preferences.h"

namespace pelamira {

namespace {

struct Key {
    InspectToggle toggle;
    const char* name;
};
const Key kKeys[] = {
    { InspectToggle::Shooting, "view.shooting_data" },
    { InspectToggle::Histogram, "view.histogram" },
    { InspectToggle::Clipping, "view.clipping" },
    { InspectToggle::Peaking, "view.peaking" },
};

// The member that holds the toggle; null for no toggle.
bool InspectToggles::*memberOf(InspectToggle toggle)
{
    switch (toggle) {
    case InspectToggle::Shooting:
        return &InspectToggles::shooting;
    case InspectToggle::Histogram:
        return &InspectToggles::histogram;
    case InspectToggle::Clipping:
        return &InspectToggles::clipping;
    case InspectToggle::Peaking:
        return &InspectToggles::peaking;
    }
    return nullptr;
}

} // namespace

bool InspectToggles::on(InspectToggle toggle) const
{
    const auto member = memberOf(toggle);
    return member && this->*member;
}

void InspectToggles::flip(InspectToggle toggle)
{
    if (const auto member = memberOf(toggle))
        this->*member = !(this->*member);
}

// The shooting data adds no bit: with it alone the result is 0, nothing to measure.
InspectParts InspectToggles::parts() const
{
    return (histogram ? inspect::kHistogram : 0u) | (clipping ? inspect::kClipping : 0u)
        | (peaking ? inspect::kPeaking : 0u);
}

InspectToggles inspectTogglesFrom(const Preferences& preferences)
{
    InspectToggles toggles;
    // All toggles start off, so one flip turns a toggle on; listed twice in kKeys, it would be
    // flipped off again.
    for (const Key& key : kKeys)
        if (preferences.integer(key.name).value_or(0) == 1)
            toggles.flip(key.toggle);
    return toggles;
}

void keepInspectToggles(Preferences& preferences, const InspectToggles& toggles)
{
    for (const Key& key : kKeys)
        preferences.setInteger(key.name, toggles.on(key.toggle) ? 1 : 0);
}

} // namespace pelamira
