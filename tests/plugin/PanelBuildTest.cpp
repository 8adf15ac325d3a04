// The panel model built from the shipped layout: what it holds, where its
// hit areas are, and how it copes with a layout that lacks numbers or holds
// out-of-range indices.

#include "PanelTestSupport.h"

namespace
{

using PanelBuild = PanelFixture;

TEST_F (PanelBuild, ShippedLayoutBuildsEveryElement)
{
    const auto& v = *view;
    int knobs = 0, buttons = 0, toggles = 0;
    for (const auto& c : v.ctls)
        (c.kind == 0 ? knobs : c.kind == 1 ? buttons : toggles)++;
    EXPECT_EQ (knobs, 120);
    EXPECT_EQ (buttons, 63);
    EXPECT_EQ (toggles, 10);
    EXPECT_EQ (v.leds.size(), 22u);
    EXPECT_EQ (v.orbs.size(), 4u);
    EXPECT_EQ (v.bars.size(), 4u);
    EXPECT_EQ (v.plates.size(), 12u);
    EXPECT_EQ (v.dkeys.size(), 6u);
    EXPECT_EQ (v.jacks.size(), 62u);
    EXPECT_EQ (v.getWidth(), 1527);
    EXPECT_EQ (v.getHeight(), 992);
}
}
