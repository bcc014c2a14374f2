#pragma once

#include "view/picture_inspection.h"

namespace pelamira {

class Preferences;

// What the large view and the compare view show over their pictures, each switched by its key (I,
// H, O, P) and remembered in the preferences for the next run.
enum class InspectToggle { Shooting, Histogram, Clipping, Peaking };

struct InspectToggles {
    bool shooting = false;
    bool histogram = false;
    bool clipping = false;
    bool peaking = false;

    void flip(InspectToggle toggle);
    bool on(InspectToggle toggle) const;
    // What must be measured of the pictures for the toggles on.
    InspectParts parts() const;
    bool any() const { return shooting || histogram || clipping || peaking; }
    bool operator==(const InspectToggles&) const = default;
};

// The toggles as the preferences hold them (view.shooting_data, view.histogram, view.clipping,
// view.peaking: 1 on, anything else off), and written back.
InspectToggles inspectTogglesFrom(const Preferences& preferences);
void keepInspectToggles(Preferences& preferences, const InspectToggles& toggles);

} // namespace pelamira
