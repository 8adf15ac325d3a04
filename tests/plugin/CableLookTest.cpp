// Through the editor, headless: the cable look on the settings page (opacity
// and slack, kept with the session, one undo step, no host parameter) and the
// panel's value readouts for the joystick and a flipped toggle.

#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include "processor/ParamFormat9.h"
#include "ui/panel/LearnMenu9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{


class CableLook : public EditorOnTempFolder
{
protected:
    double now = 1000.0; // ms, the panel's clock

    void SetUp() override
    {
        EditorOnTempFolder::SetUp();
        panel().clock = [this] { return now; };
    }

    std::vector<juce::Rectangle<int>> tick()
    {
        now += 25.0;
        return panel().tick();
    }

    // One cable across the panel (drone 1's envelope to drone 5's CV input), at rest.
    const nv::PanelCableView9& hangOneCable()
    {
        processor->setCables ({ { nv::jk9::jackIndex ("d1_env"), nv::jk9::jackIndex ("d5_cvin"), "red" } });
        panel().rebuildCables();
        settle();
        return panel().cables.at (0);
    }

    void settle()
    {
        for (int i = 0; i < 400 && !std::all_of (panel().cables.begin(), panel().cables.end(),
                                                 [] (const auto& c) { return c.asleep(); });
             ++i)
            tick();
    }

    juce::Image render()
    {
        juce::Image img (juce::Image::RGB, panel().getWidth(), panel().getHeight(), true);
        juce::Graphics g (img);
        panel().paintEntireComponent (g, true);
        return img;
    }

    // A point on the drawn rope: the midpoint of two middle points lies on its
    // path; one pixel below it, clear of the highlight and of the shadow.
    static juce::Point<int> onRope (const nv::PanelCableView9& c)
    {
        const auto m = (c.pts[10] + c.pts[11]) * 0.5f;
        return { juce::roundToInt (m.x), juce::roundToInt (m.y) + 1 };
    }

    // Turns a cable look knob on the settings page by a drag of dy pixels.
    void dragLookKnob (const char* id, float dy)
    {
        editor->topBar.selectTab (1);
        const auto* item = editor->extView.findItem (id);
        ASSERT_NE (item, nullptr) << id;
        uitest::dragBy (editor->extView, { item->x + item->w * 0.5f, item->y + item->h * 0.5f }, dy);
    }

    std::vector<float> parameterValues() const
    {
        std::vector<float> v;
        for (const auto& id : processor->parameterIds())
            v.push_back (processor->parameterTree().getRawParameterValue (id)->load());
        return v;
    }

    // Writes a picture next to the test executable, to be looked at.
    static void writePng (const juce::Image& img, const juce::String& name)
    {
        auto out = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
        out.deleteFile();
        juce::FileOutputStream s (out);
        juce::PNGImageFormat().writeImageToStream (img, s);
    }
};

TEST_F (CableLook, LowOpacityBlendsTheRopeWithThePanelAndLeavesThePlugsSolid)
{
    const auto bare = render();
    const auto& c = hangOneCable();
    const auto at = onRope (c);
    const auto plug = nv::jk9::jackIndex ("d5_cvin");
    const auto socket = panel().jacks[(size_t) plug].socket.roundToInt();

    const auto solid = render();
    const auto panelPixel = bare.getPixelAt (at.x, at.y), ropePixel = solid.getPixelAt (at.x, at.y);
    ASSERT_GT (uitest::colourDistance (panelPixel, ropePixel), 60) << "no rope drawn at the sample point";

    processor->setCableLook ({ 40.0f, nv::CableLook9::kDefaultSlack });
    const auto areas = tick();
    // Only the cable is repainted, and only once.
    ASSERT_FALSE (areas.empty());
    for (const auto& r : areas)
        EXPECT_LT (r.getWidth() * r.getHeight(), panel().getWidth() * panel().getHeight() / 2);
    EXPECT_TRUE (tick().empty());

    const auto seeThrough = render();
    const auto blended = seeThrough.getPixelAt (at.x, at.y);
    auto mix = [] (juce::uint8 under, juce::uint8 over) { return (float) under + 0.4f * ((float) over - under); };
    EXPECT_NEAR (blended.getRed(), mix (panelPixel.getRed(), ropePixel.getRed()), 4.0f);
    EXPECT_NEAR (blended.getGreen(), mix (panelPixel.getGreen(), ropePixel.getGreen()), 4.0f);
    EXPECT_NEAR (blended.getBlue(), mix (panelPixel.getBlue(), ropePixel.getBlue()), 4.0f);
    // The plug in its socket is drawn as before.
    EXPECT_EQ (seeThrough.getPixelAt (socket.x, socket.y), solid.getPixelAt (socket.x, socket.y));

    // Back at the default, the panel is the same picture pixel for pixel.
    processor->setCableLook ({});
    tick();
    const auto again = render();
    for (int y = 0; y < again.getHeight(); y += 1)
        for (int x = 0; x < again.getWidth(); ++x)
            if (again.getPixelAt (x, y) != solid.getPixelAt (x, y))
            {
                FAIL() << "pixel " << x << "," << y << " differs at the default look";
                return;
            }

    // A patch whose cables hang over the keyboard display, seen through them.
    for (int i = 0; i < processor->getNumPrograms(); ++i)
        if (processor->getProgramName (i) == "Techno Monster")
            processor->loadPreset (i);
    panel().rebuildCables();
    processor->setCableLook ({ 40.0f, nv::CableLook9::kDefaultSlack });
    settle();
    writePng (render(), "cable_look_opacity40.png");
}

TEST_F (CableLook, SlackSetsTheRestLengthAndHowLowTheMiddleHangs)
{
    const auto& c = hangOneCable();
    const auto a = panel().jackTop (c.from), b = panel().jackTop (c.to);
    const float d = a.getDistanceFrom (b);
    // The default is the usual hang exactly.
    EXPECT_EQ (c.slack, d * 1.12f + 26.0f);

    struct Case
    {
        float slack;      // percent
        float restLength; // px
    };
    const Case cases[] = { { 0.0f, d }, { 100.0f, d * 1.12f + 26.0f }, { 200.0f, d * 1.24f + 52.0f } };
    float lastMiddle = -1.0e9f;
    std::vector<float> sags; // below the lower plug top, px
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.slack);
        processor->setCableLook ({ nv::CableLook9::kDefaultOpacity, k.slack });
        tick(); // wakes the cable with its new rest length
        EXPECT_NEAR (c.slack, k.restLength, 0.01f);
        settle();
        ASSERT_TRUE (c.asleep());
        const float middle = c.pts[10].y;
        EXPECT_GT (middle, lastMiddle + 10.0f) << "more slack must hang lower";
        lastMiddle = middle;
        sags.push_back (middle - std::max (a.y, b.y));
    }

    EXPECT_LT (sags[0], 0.5f * sags[1]) << "taut, a cable hangs less than half as low as usual";

    // A cable plugged in later takes the slack too.
    processor->setCables ({ { nv::jk9::jackIndex ("lfoa_out"), nv::jk9::jackIndex ("d1_cvin"), "blue" } });
    panel().rebuildCables();
    const auto& later = panel().cables.at (0);
    const float dl = panel().jackTop (later.from).getDistanceFrom (panel().jackTop (later.to));
    EXPECT_NEAR (later.slack, dl * 1.24f + 52.0f, 0.01f);
}

TEST_F (CableLook, OneUndoStepOnTheSettingsPageAndNoHostParameter)
{
    const auto values = parameterValues();
    ASSERT_EQ (values.size(), 229u);
    dragLookKnob (nv::CableLook9::kOpacityId, 100.0f); // down: a full sweep is 200 px over 75 %
    const auto dragged = processor->cableLook();
    EXPECT_FLOAT_EQ (dragged.opacity, 62.5f);
    EXPECT_EQ (dragged.slack, nv::CableLook9::kDefaultSlack);
    EXPECT_EQ (parameterValues(), values) << "the look is no parameter";
    EXPECT_EQ (processor->parameterIds().size(), 229);

    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (processor->cableLook(), nv::CableLook9{});
    EXPECT_FALSE (editor->panelView.edits.undo.canUndo());
    EXPECT_TRUE (editor->keyPressed (redoKey));
    EXPECT_EQ (processor->cableLook(), dragged);

    writePng (uitest::paintToImage (editor->extView), "settings_cable_look.png");

    // Its menu offers no MIDI learn (it is no parameter), only the reset, itself one step.
    const auto* opacity = editor->extView.findItem (nv::CableLook9::kOpacityId);
    ASSERT_NE (opacity, nullptr);
    const auto menu = editor->extView.learnMenu (*opacity);
    ASSERT_EQ (menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator only (menu);
    ASSERT_TRUE (only.next());
    EXPECT_EQ (only.getItem().text, "Reset to default");
    EXPECT_EQ (only.getItem().itemID, nv::LearnMenu9::reset);
    editor->extView.applyMenuResult (nv::CableLook9::kOpacityId, nv::LearnMenu9::reset);
    EXPECT_EQ (processor->cableLook(), nv::CableLook9{});
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (processor->cableLook(), dragged);

    // The knob reads its value as a percentage.
    const auto* item = editor->extView.findItem (nv::CableLook9::kSlackId);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (nv::ExtView9::valueText (*item, 150.0f), "150 %");
}

TEST_F (CableLook, KeptInTheStateMemberByMember)
{
    // An untouched look writes nothing new into the state.
    juce::MemoryBlock plain;
    processor->getStateInformation (plain);
    auto xml = DRV9Processor::getXmlFromBinary (plain.getData(), (int) plain.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 4);

    processor->setCableLook ({ 40.0f, 150.0f });
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    processor->setCableLook ({});
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (processor->cableLook(), (nv::CableLook9{ 40.0f, 150.0f }));
    // The panel takes the restored look at its next tick.
    tick();
    EXPECT_EQ (panel().state().look, (nv::CableLook9{ 40.0f, 150.0f }));

    struct Case
    {
        const char *opacity, *slack; // attribute texts; null = absent
        float wantOpacity, wantSlack;
    };
    const Case cases[] = {
        { "40", "150", 40.0f, 150.0f },  { "abc", "150", 100.0f, 150.0f }, { "40", "", 40.0f, 100.0f },
        { nullptr, "60", 100.0f, 60.0f }, { "nan", "inf", 100.0f, 100.0f }, { "10", "1e9", 25.0f, 200.0f },
        { "55 %", "-5", 100.0f, 0.0f },  { nullptr, nullptr, 100.0f, 100.0f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.opacity != nullptr ? k.opacity : "(none)") + " / "
                      + (k.slack != nullptr ? k.slack : "(none)"));
        auto state = DRV9Processor::getXmlFromBinary (plain.getData(), (int) plain.getSize());
        if (k.opacity != nullptr)
            state->setAttribute ("cableOpacity", k.opacity);
        if (k.slack != nullptr)
            state->setAttribute ("cableSlack", k.slack);
        juce::MemoryBlock blob;
        DRV9Processor::copyXmlToBinary (*state, blob);
        processor->setCableLook ({ 70.0f, 30.0f });
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (processor->cableLook(), (nv::CableLook9{ k.wantOpacity, k.wantSlack }));
    }
}

TEST_F (CableLook, JoystickShowsBothValuesWhileDraggedAndOnlyItsAreasRepaint)
{
    auto& m = panel().model;
    ASSERT_FALSE (m.joyRect.isEmpty());
    std::vector<juce::Rectangle<int>> areas;
    panel().onInvalidate = [&areas] (juce::Rectangle<int> r) { areas.push_back (r); };
    const auto before = render();

    const auto centre = m.joyCentre;
    panel().mouseDown (uitest::mouse (panel(), centre, uitest::leftButton()));
    // Half the travel right and up: x 0.75, y 0.25.
    panel().mouseDrag (uitest::mouse (panel(), centre + juce::Point<float> (0.5f, -0.5f) * m.joyTravel,
                                      uitest::leftButton(), centre));
    const auto shown = panel().readout();
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->name, "JOYSTICK");
    EXPECT_EQ (shown->value, "X 7.5   Y 2.5");
    EXPECT_EQ (shown->value, "X " + nv::formatPanel9 (nv::P9::joy_x, 0.75f) + "   Y "
                                 + nv::formatPanel9 (nv::P9::joy_y, 0.25f));

    const auto bubble = panel().readoutRect (*shown).getSmallestIntegerContainer();
    const auto whole = panel().getWidth() * panel().getHeight();
    EXPECT_TRUE (std::any_of (areas.begin(), areas.end(), [&] (auto r) { return r.contains (bubble); }));
    for (const auto& r : areas)
        EXPECT_LT (r.getWidth() * r.getHeight(), whole / 50);
    // The bubble is drawn: its dark fill where the panel was (in its margin, clear of the text).
    const auto inside = juce::Point<int> (bubble.getX() + 6, bubble.getCentreY());
    const auto dragging = render();
    writePng (dragging.getClippedImage (m.joyRect.getSmallestIntegerContainer().expanded (160, 120)),
              "joystick_readout.png");
    EXPECT_LT (dragging.getPixelAt (inside.x, inside.y).getBrightness(), 0.15f);

    areas.clear();
    panel().mouseUp (uitest::mouse (panel(), centre, {}, centre));
    EXPECT_FALSE (panel().readout().has_value());
    EXPECT_TRUE (std::any_of (areas.begin(), areas.end(), [&] (auto r) { return r.contains (bubble); }));
    const auto after = render();
    EXPECT_EQ (after.getPixelAt (inside.x, inside.y), before.getPixelAt (inside.x, inside.y));
}

TEST_F (CableLook, AFlippedToggleShowsItsNewValueForASecond)
{
    struct Case
    {
        const char* id;
        float dy; // where it is clicked, from the centre of its hit area
        const char *name, *value;
    };
    const Case cases[] = {
        { "seq_gate1", 0.0f, "SEQ GATE 1", "Off" }, // on by default: a click flips it off...
        { "seq_gate1", 0.0f, "SEQ GATE 1", "On" },  // ...and back on
        { "lfoa_speed", -0.45f, "LFO A SPEED", "/6" }, // three positions: the upper end
    };
    std::vector<juce::Rectangle<int>> areas;
    panel().onInvalidate = [&areas] (juce::Rectangle<int> r) { areas.push_back (r); };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.value);
        const auto* toggle = panel().model.find (k.id);
        ASSERT_NE (toggle, nullptr);
        ASSERT_EQ (toggle->kind, nv::CtlKind9::toggle);
        uitest::click (panel(), toggle->hit.getCentre().translated (0.0f, k.dy * toggle->hit.getHeight()));
        auto shown = panel().readout();
        ASSERT_TRUE (shown.has_value());
        EXPECT_EQ (shown->name, k.name);
        EXPECT_EQ (shown->value, k.value);
        const auto bubble = panel().readoutRect (*shown).getSmallestIntegerContainer();
        const auto inside = juce::Point<int> (bubble.getX() + 6, bubble.getCentreY()); // its margin, clear of the text
        EXPECT_LT (render().getPixelAt (inside.x, inside.y).getBrightness(), 0.15f);

        // 40 ticks of the 40 Hz clock: one second.
        for (int i = 1; i < nv::PanelView9::kFlipBubbleTicks; ++i)
            tick();
        EXPECT_TRUE (panel().readout().has_value()) << "still showing just before the second is over";
        areas.clear();
        tick();
        EXPECT_FALSE (panel().readout().has_value());
        const auto area = panel().readoutRect (*shown).getSmallestIntegerContainer();
        EXPECT_TRUE (std::any_of (areas.begin(), areas.end(), [&] (auto r) { return r.contains (area); }))
            << "the bubble's area is repainted as it goes";
    }
}

} // namespace
