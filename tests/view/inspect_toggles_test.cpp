#include "view/inspect_toggles.h"

#include "platform/preferences.h"

#include <gtest/gtest.h>

namespace pelamira {
namespace {

// Only a 1 turns a part on: a hand-edited value that means nothing leaves it off; what is written
// back reads as it was meant, and keeps the lines the program does not know.
TEST(InspectTogglesTest, ThePreferencesHoldEachPartAsOneOrZero)
{
    Preferences preferences("unused");
    preferences.parse("window.x=5\nview.histogram=1\nview.clipping=yes\nview.peaking=2\nview.shooting_data=\n");
    InspectToggles toggles = inspectTogglesFrom(preferences);
    EXPECT_TRUE(toggles.histogram);
    EXPECT_FALSE(toggles.clipping || toggles.peaking || toggles.shooting);
    EXPECT_EQ(toggles.parts(), inspect::kHistogram);

    toggles.flip(InspectToggle::Peaking);
    toggles.flip(InspectToggle::Histogram);
    toggles.flip(InspectToggle::Shooting);
    keepInspectToggles(preferences, toggles);
    EXPECT_EQ(preferences.value("view.histogram"), "0");
    EXPECT_EQ(preferences.value("view.peaking"), "1");
    EXPECT_EQ(preferences.value("window.x"), "5");
    const InspectToggles read = inspectTogglesFrom(preferences);
    EXPECT_TRUE(read == toggles);
    EXPECT_EQ(read.parts(), inspect::kPeaking) << "the shooting data is read with the picture, not measured";
}

} // namespace
} // namespace pelamira
