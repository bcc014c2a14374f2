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

} // namespace

bool InspectToggles::on(InspectToggle toggle) const
{
    switch (toggle) {
    case InspectToggle::Shooting:
        return shooting;
    case InspectToggle::Histogram:
        return histogram;
    case InspectToggle::Clipping:
        return clipping;
    case InspectToggle::Peaking:
        return peaking;
    }
    return false;
}

void InspectToggles::flip(InspectToggle toggle)
{
    switch (toggle) {
    case InspectToggle::Shooting:
        shooting = !shooting;
        break;
    case InspectToggle::Histogram:
        histogram = !histogram;
        break;
    case InspectToggle::Clipping:
        clipping = !clipping;
        break;
    case InspectToggle::Peaking:
        peaking = !peaking;
        break;
    }
}

InspectParts InspectToggles::parts() const
{
    return (histogram ? inspect::kHistogram : 0u) | (clipping ? inspect::kClipping : 0u)
        | (peaking ? inspect::kPeaking : 0u);
}

InspectToggles inspectTogglesFrom(const Preferences& preferences)
{
    InspectToggles toggles;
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
