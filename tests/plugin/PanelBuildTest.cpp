// The panel model built from the shipped layout: what it holds, where its
// hit areas are, and how it copes with a layout that lacks numbers or holds
// out-of-range indices.

#include "PanelTestSupport.h"

namespace
{

using PanelBuild = PanelFixture;

// Checks the element counts and panel size built from the shipped layout.
TEST_F (PanelBuild, ShippedLayoutBuildsEveryElement)
{
    const auto& v = *view;
    int knobs = 0, buttons = 0, toggles = 0;
    for (const auto& c : v.ctls)
        (c.kind == nv::CtlKind9::knob ? knobs : c.kind == nv::CtlKind9::button ? buttons : toggles)++;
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
} // namespace

namespace
{

TEST_F (PanelBuild, ShippedGeometry)
{
    const auto& v = *view;
    for (const auto* id : { "kb_enc", "kb_down", "kb_up" })
        EXPECT_EQ (ctl (id).param, -1) << id;
    for (const auto& c : v.ctls)
    {
        const bool own = c.id == "kb_enc" || c.id == "kb_down" || c.id == "kb_up";
        // The three keyboard controls have no parameter (-1); every other control's parameter is
        // the panel index of its own id.
        EXPECT_EQ (c.param, own ? -1 : nv::panelIndex9 (c.id.toRawUTF8())) << c.id;
    }

    struct Row
    {
        const char* id;
        float width, height;
    };
    const Row sizes[] = { { "d1_tune1", 30.4f, 30.4f },
                          { "d1_volt", 43.93f, 43.93f },
                          { "d1_mute1", 25.5f, 25.5f },
                          { "lfoa_speed", 18.0f, 26.0f },
                          { "seq_gate3", 18.0f, 26.0f } };
    for (const auto& r : sizes)
    {
        EXPECT_NEAR (ctl (r.id).hit.getWidth(), r.width, 0.01f) << r.id;
        EXPECT_NEAR (ctl (r.id).hit.getHeight(), r.height, 0.01f) << r.id;
    }
    EXPECT_NEAR (v.model.joyRect.getWidth(), 78.5f, 0.01f);
    EXPECT_NEAR (v.model.joyTravel, 18.0f, 1.0e-4f);
    EXPECT_EQ (ctl ("vcoa_oct").steps, 8);
    EXPECT_EQ (ctl ("d1_mute1").spriteKey, "black_6.5");
    EXPECT_EQ (ctl ("d3_hi").spriteKey, "black_5.0");
    EXPECT_TRUE (ctl ("kb_up").momentary);

    std::vector<int> drones;
    for (const auto& b : v.bars)
        drones.push_back (b.drone);
    // The shipped bars belong to drones 1, 2, 4 and 5 only.
    EXPECT_EQ (drones, (std::vector<int>{ 1, 2, 4, 5 }));
    for (size_t i = 0; i < v.plates.size(); ++i)
        EXPECT_EQ (v.plates[i].index, (int) i);
    const auto& a = nv::Assets9::get();
    // Jacks come from the nv::jk9::jacks table, projected at height 13, rather than from the
    // layout.
    EXPECT_EQ (v.jacks[5].top, a.project (nv::jk9::jacks[5].x, nv::jk9::jacks[5].y, 13.0f));
    EXPECT_EQ (v.jacks[5].isOutput, nv::jk9::jacks[5].dir == 1);
    EXPECT_EQ (juce::String (nv::PanelView9::page (7).label), "TEMPO");
    EXPECT_EQ (juce::String (nv::PanelView9::page (7).settingId), "kb_bpm");
    // A page without a setting reports a null settingId, not an empty string.
    EXPECT_EQ (nv::PanelView9::page (16).settingId, nullptr);
}

TEST_F (PanelBuild, EveryControlsCentreHitsItself)
{
    // Clicking the centre of a control must find that control, even where a larger neighbour's hit
    // area overlaps it.
    for (const auto& c : view->ctls)
        EXPECT_EQ (view->model.ctlAt (c.hit.getCentre()), &c) << c.id;
}

TEST_F (PanelBuild, WhereHitAreasOverlapTheSmallerControlWins)
{
    struct Row
    {
        const char* big;
        const char* small;
    };
    const Row rows[] = { { "fx_blend", "fx_prog_l" }, { "fx_blend", "fx_prog_r" }, { "d3_noise", "d3_fm" },
                         { "d3_noise", "d3_am" },     { "d6_noise", "d6_fm" },     { "d6_noise", "d6_am" } };
    int overlaps = 0;
    for (const auto& r : rows)
    {
        const auto both = ctl (r.big).hit.getIntersection (ctl (r.small).hit);
        // Pairs that don't overlap in this layout are skipped, but at least four of the six must
        // overlap for the test to mean anything.
        if (both.isEmpty())
            continue;
        ++overlaps;
        EXPECT_EQ (view->model.ctlAt (both.getCentre()), &ctl (r.small)) << r.big << " over " << r.small;
    }
    EXPECT_GE (overlaps, 4) << "the shipped layout overlaps there";
}

// A layout with the faults a hand-edited document can have.
nv::Assets9 faultyStore()
{
    // A copy of the shipped assets in which only the layout is replaced, so the other fields keep
    // their shipped values.
    auto a = nv::Assets9::get();
    a.layout = juce::JSON::parse (R"({
        "knobs": [ { "id": "d1_volt", "x": 50, "y": 50, "size": "KM", "color": "teal" } ],
        "toggles": [ { "id": "lfoa_speed", "x": 100, "y": 100 } ],
        "orbs": [ { "voice": 1, "x": 70, "y": 100, "d": 20 }, { "voice": 3, "x": 10, "y": 10, "d": 20 },
                  { "voice": 1, "x": 90, "y": 100, "d": 20 } ],
        "bars": [ { "id": "d3_bar", "x0": 1, "y0": 1, "x1": 5, "y1": 5 }, { "id": "d5_bar", "x0": 1, "y0": 1, "x1": 5, "y1": 5 } ],
        "plates": [ { "i": 12, "x": 100, "y": 200, "w": 10, "h": 30 }, { "i": -1, "x": 100, "y": 200, "w": 10, "h": 30 },
                    { "i": 3, "x": 100, "y": 200, "w": 10, "h": 30 } ],
        "dronekeys": [ { "key": 0, "x": 10, "y": 10, "s": 10 }, { "key": 7, "x": 10, "y": 10, "s": 10 },
                       { "key": 6, "x": 400, "y": 250, "s": 10 } ],
        "joystick": { "x": 37, "y": 267, "d": 23.5 }
    })");
    return a;
}

TEST_F (PanelBuild, MissingNumbersKeepDefaultsAndBadIndicesAreLeftOut)
{
    const auto store = faultyStore();
    nv::PanelView9 v (*proc, store);
    v.build();

    const auto& knob = v.ctls[0];
    // The knob has no "d", so it keeps d = 8 and the same 30.4 px hit width as the shipped
    // d1_tune1; its sweep defaults to -150..150 degrees.
    EXPECT_FLOAT_EQ (knob.d, 8.0f);
    EXPECT_NEAR (knob.hit.getWidth(), 30.4f, 0.01f);
    EXPECT_FLOAT_EQ (knob.a0, -150.0f);
    EXPECT_FLOAT_EQ (knob.a1, 150.0f);
    // The toggle has no position count, so it defaults to 2.
    EXPECT_EQ (v.ctls[1].positions, 2);

    // The orb for voice 3 is dropped, and only one of the two voice 1 orbs is kept.
    ASSERT_EQ (v.orbs.size(), 1u); // voice 3 has no orb, voice 1 only one
    ASSERT_EQ (v.bars.size(), 1u);
    // d3_bar is left out and d5_bar is kept as drone 5.
    EXPECT_EQ (v.bars[0].drone, 5);
    ASSERT_EQ (v.plates.size(), 1u);
    // Plate indices 12 and -1 fall outside 0..11 and are dropped, so only index 3 is kept.
    EXPECT_EQ (v.plates[0].index, 3);
    ASSERT_EQ (v.dkeys.size(), 1u);
    // Drone keys 0 and 7 are dropped as out of range, leaving key 6.
    EXPECT_EQ (v.dkeys[0].key, 6);

    // A joystick without "travel" keeps its 18 px and never writes NaN.
    EXPECT_FLOAT_EQ (v.model.joyTravel, 18.0f);
    // An offset of 9 px is half the 18 px travel; the expectations below map it to 0.5 + 9/36 =
    // 0.75 on x and, with y inverted, 0.25 on y.
    const auto at = v.model.joyCentre + juce::Point<float> (9.0f, -9.0f);
    const auto t = juce::Time::getCurrentTime();
    v.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, left(), 1.0f, 0, 0, 0, 0, &v,
                                   &v, t, at, t, 1, false));
    EXPECT_NEAR (value ("joy_x"), 0.75f, 1.0e-4f);
    EXPECT_NEAR (value ("joy_y"), 0.25f, 1.0e-4f);

    // Pressing drone key 6 of this layout holds flag 5, and nothing past the array.
    v.mouseUp (event (at));
    const auto key = v.dkeys[0].rect.getCentre();
    v.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), key, left(), 1.0f, 0, 0, 0, 0, &v,
                                   &v, t, key, t, 1, false));
    // Drone keys are numbered from 1 in the layout, so key 6 sets held flag 5.
    EXPECT_TRUE (proc->commands().droneKeyHeld (5));
}

TEST_F (PanelBuild, EmptyLayoutStillHasItsJacks)
{
    auto store = nv::Assets9::get();
    // An empty var stands for a layout with no sections at all.
    store.layout = juce::var();
    nv::PanelView9 v (*proc, store);
    v.build();
    EXPECT_TRUE (v.ctls.empty());
    EXPECT_TRUE (v.plates.empty());
    // Jacks do not depend on the layout, so all 62 are still built.
    EXPECT_EQ (v.jacks.size(), 62u);
}

TEST_F (PanelBuild, ToggleHitAreaIgnoresThePixelsPerMillimetre)
{
    auto store = nv::Assets9::get();
    store.pxmm = 9.0f;
    nv::PanelView9 v (*proc, store);
    v.build();
    const auto* toggle = v.model.find ("seq_gate2");
    ASSERT_NE (toggle, nullptr);
    EXPECT_FLOAT_EQ (toggle->hit.getWidth(), 18.0f);
    EXPECT_FLOAT_EQ (toggle->hit.getHeight(), 26.0f);
    // Knobs do scale with pxmm: 2 × (8 × 4.5 × 0.55 + 2) = 43.6 px, while the toggle above keeps
    // the shipped 18 × 26.
    EXPECT_NEAR (v.model.find ("d1_tune1")->hit.getWidth(), 2.0f * (8.0f * 4.5f * 0.55f + 2.0f), 1.0e-3f);
}

} // namespace
