// The panel from the keyboard, through the editor: Tab's reading order and
// the focus ring, the arrows' steps and Delete's reset as undo steps, and the
// computer keyboard playing plates and drone keys behind its switch, which
// the state keeps.

#include "EditorTestSupport.h"
#include "UiTestSupport.h"
#include "processor/Params9.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace
{

const juce::KeyPress tabKey (juce::KeyPress::tabKey);
const juce::KeyPress backTabKey (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

juce::KeyPress withShift (int code, bool shift)
{
    return juce::KeyPress (code, shift ? juce::ModifierKeys::shiftModifier : 0, 0);
}

class PanelKeys : public EditorOnTempFolder
{
protected:
    int indexOf (const juce::String& id) const { return editor->panelView.model.indexOf (id); }
    juce::String focusedId() const
    {
        const auto* c = editor->panelView.model.ctl (editor->panelView.state().focused);
        return c != nullptr ? c->id : juce::String ("(none)");
    }
    float value (const juce::String& id) const { return editor->panelView.edits.plain (id); }
    void focusOn (const juce::String& id)
    {
        ASSERT_GE (indexOf (id), 0) << id;
        panel().focus.focus (indexOf (id));
    }

    // A key as the window hands it on: the focused panel, then the editor's
    // listeners, then the editor itself.
    bool type (const juce::KeyPress& key)
    {
        return panel().keyPressed (key) || editor->keyPlayer.keyPressed (key, editor.get())
               || editor->keyPressed (key);
    }

    // The plate events waiting for the audio thread, taken.
    std::vector<PlateEvent> takePlates()
    {
        std::vector<PlateEvent> events;
        processor->commands().takePlates ([&events] (const PlateEvent& e) { events.push_back (e); });
        return events;
    }

    void switchComputerKeys()
    {
        uitest::click (editor->extView, editor->extView.keysSwitch.area.getCentre());
    }
};

TEST_F (PanelKeys, TabVisitsEveryControlInReadingOrderAndShiftTabGoesBack)
{
    // The first Tab reaches the panel when the window itself has the keyboard.
    ASSERT_TRUE (editor->keyPressed (tabKey));
    std::vector<juce::String> visited = { focusedId() };
    const size_t n = panel().ctls.size();
    while (visited.size() < n)
    {
        ASSERT_TRUE (type (tabKey));
        visited.push_back (focusedId());
    }
    EXPECT_EQ (std::set<juce::String> (visited.begin(), visited.end()).size(), n);

    // The mixer band left to right, then drone 1 row by row (its level
    // switches, tunes, modulations with the volt knob, envelope, hold), and
    // the keyboard's buttons and encoder last.
    const std::vector<juce::String> start = { "mix_pan1", "mix_vol1", "mix_pan2" };
    const std::vector<juce::String> drone1 = { "d1_mute1", "d1_mute2", "d1_mute3", "d1_mute4", "d1_mute5",
                                               "d1_tune1", "d1_tune2", "d1_tune3", "d1_tune4", "d1_tune5",
                                               "d1_mod1",  "d1_mod2",  "d1_mod3",  "d1_mod4",  "d1_mod5",
                                               "d1_volt",  "d1_att",   "d1_rls",   "d1_cv",    "d1_hold" };
    const std::vector<juce::String> end = { "kb_down", "kb_enc", "kb_up" };
    EXPECT_EQ (std::vector<juce::String> (visited.begin(), visited.begin() + 3), start);
    EXPECT_EQ (std::vector<juce::String> (visited.begin() + 20, visited.begin() + 40), drone1);
    EXPECT_EQ (std::vector<juce::String> (visited.end() - 3, visited.end()), end);
    // Sections left to right, then the next band: drone 2 before the effector,
    // the effector before the output, drone 5 before the filters below.
    auto at = [&visited] (const char* id) { return std::find (visited.begin(), visited.end(), id) - visited.begin(); };
    EXPECT_LT (at ("d2_hold"), at ("fx_prog_l"));
    EXPECT_LT (at ("fx_blend"), at ("master"));
    EXPECT_LT (at ("d5_hold"), at ("flt_link"));
    EXPECT_LT (at ("flt_bp_r"), at ("d3_mute1"));

    // Round the end and back.
    ASSERT_TRUE (type (tabKey));
    EXPECT_EQ (focusedId(), "mix_pan1");
    ASSERT_TRUE (type (backTabKey));
    EXPECT_EQ (focusedId(), "kb_up");
    ASSERT_TRUE (type (backTabKey));
    EXPECT_EQ (focusedId(), "kb_enc");
}

TEST_F (PanelKeys, TheFocusedControlIsDrawnWithARingAndOnlyTheRingsAreRepainted)
{
    const int knob = indexOf ("d1_tune3");
    const auto& c = *panel().model.ctl (knob);
    const auto area = nv::PanelFocus9::ringArea (c).getSmallestIntegerContainer();
    const auto before = uitest::paintToImage (panel());

    std::vector<juce::Rectangle<int>> repainted;
    panel().onInvalidate = [&repainted] (juce::Rectangle<int> r) { repainted.push_back (r); };
    focusOn ("d1_tune3");
    ASSERT_FALSE (repainted.empty());
    for (const auto& r : repainted)
        EXPECT_TRUE (area.contains (r)) << r.toString();
    const auto focused = uitest::paintToImage (panel());
    if (const char* path = std::getenv ("DRV9_FOCUS_PNG"))
        nv::writePngSafely9 (focused, juce::File (path));

    // The ring's warm line shows around the knob and nowhere else changed.
    int changed = 0, outside = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (uitest::colourDistance (before.getPixelAt (x, y), focused.getPixelAt (x, y)) > 24)
                (area.contains (x, y) ? changed : outside)++;
    EXPECT_GT (changed, 60);
    EXPECT_EQ (outside, 0);
    EXPECT_GT (uitest::countNear (focused, area, juce::Colour (0xFFFFC040), 30), 40);
    EXPECT_EQ (uitest::countNear (before, area, juce::Colour (0xFFFFC040), 30), 0);

    // Moving on repaints the old ring and the new one only; Escape drops it.
    repainted.clear();
    const auto next = nv::PanelFocus9::ringArea (*panel().model.ctl (indexOf ("d1_tune4"))).getSmallestIntegerContainer();
    ASSERT_TRUE (type (tabKey));
    EXPECT_EQ (focusedId(), "d1_tune4");
    for (const auto& r : repainted)
        EXPECT_TRUE (area.contains (r) || next.contains (r)) << r.toString();
    ASSERT_TRUE (type (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (focusedId(), "(none)");
    EXPECT_EQ (uitest::countNear (uitest::paintToImage (panel()), next, juce::Colour (0xFFFFC040), 30), 0);
}

TEST_F (PanelKeys, AClickElsewhereDropsTheFocusAndKeysWithoutOnePassOn)
{
    focusOn ("d1_tune1");
    const auto tune2 = panel().model.ctl (indexOf ("d1_tune2"))->hit.getCentre();
    uitest::click (panel(), tune2);
    EXPECT_EQ (focusedId(), "(none)");
    for (const int code : { juce::KeyPress::upKey, juce::KeyPress::leftKey, juce::KeyPress::deleteKey,
                            juce::KeyPress::escapeKey, juce::KeyPress::spaceKey })
        EXPECT_FALSE (panel().keyPressed (juce::KeyPress (code))) << code;
}

TEST_F (PanelKeys, ArrowsStepTheFocusedControlAsTheWheelDoesEachRunOneUndoStep)
{
    const float notch = 0.06f * 50.0f / 256.0f; // one wheel notch of a continuous knob
    struct Row
    {
        const char* id;
        float start;
        int key;
        bool shift;
        float expected;
    };
    const Row rows[] = {
        { "d1_volt", 0.5f, juce::KeyPress::upKey, false, 0.5f + notch },
        { "d1_volt", 0.5f, juce::KeyPress::rightKey, false, 0.5f + notch },
        { "d1_volt", 0.5f, juce::KeyPress::downKey, false, 0.5f - notch },
        { "d1_volt", 0.5f, juce::KeyPress::leftKey, true, 0.5f - 0.15f * notch },
        { "d1_volt", 1.0f, juce::KeyPress::upKey, false, 1.0f },
        { "d1_volt", 0.0f, juce::KeyPress::downKey, true, 0.0f },
        { "vcoa_oct", 4.0f, juce::KeyPress::upKey, false, 5.0f },
        { "vcoa_oct", 4.0f, juce::KeyPress::downKey, true, 3.0f },
        { "vcoa_oct", 7.0f, juce::KeyPress::upKey, false, 7.0f },
        { "d1_hold", 0.0f, juce::KeyPress::upKey, false, 1.0f },
        { "d1_hold", 1.0f, juce::KeyPress::leftKey, false, 0.0f },
        { "fx_prog_l", 1.0f, juce::KeyPress::upKey, false, 2.0f },
        { "fx_prog_l", 2.0f, juce::KeyPress::upKey, false, 2.0f },
        { "fx_prog_l", 1.0f, juce::KeyPress::downKey, false, 0.0f },
        { "seq_gate1", 0.0f, juce::KeyPress::rightKey, false, 1.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.id) + " from " + juce::String (r.start) + " key " + juce::String (r.key));
        panel().edits.setOnce (r.id, r.start);
        const auto steps = panel().edits.undo.getUndoDescriptions().size();
        focusOn (r.id);
        ASSERT_TRUE (type (withShift (r.key, r.shift)));
        EXPECT_NEAR (value (r.id), r.expected, 1.0e-5f);
        if (r.expected == r.start)
        {
            // Against a limit: nothing changed, and no step was added.
            panel().gestures.cancel();
            EXPECT_EQ (panel().edits.undo.getUndoDescriptions().size(), steps);
            continue;
        }
        // One undo step brings back the value before the key.
        ASSERT_TRUE (type (undoKey));
        EXPECT_NEAR (value (r.id), r.start, 1.0e-5f);
        EXPECT_EQ (panel().edits.undo.getUndoDescriptions().size(), steps);
    }

    // Three presses in a row on one knob are one step, as a wheel burst is.
    panel().edits.setOnce ("d1_tune2", 0.5f);
    focusOn ("d1_tune2");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (type (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (value ("d1_tune2"), 0.5f + 3.0f * notch, 1.0e-5f);
    ASSERT_TRUE (type (undoKey));
    EXPECT_NEAR (value ("d1_tune2"), 0.5f, 1.0e-5f);
}

TEST_F (PanelKeys, DeleteAndBackspaceResetTheFocusedControlToItsDefault)
{
    struct Row
    {
        const char* id;
        float moved;
        int key;
    };
    const Row rows[] = {
        { "d1_volt", 0.9f, juce::KeyPress::deleteKey },      // default 0.15
        { "d1_tune1", 0.1f, juce::KeyPress::backspaceKey },  // default 0.5
        { "vcoa_oct", 1.0f, juce::KeyPress::deleteKey },     // default 4 (8')
        { "fx_prog_l", 2.0f, juce::KeyPress::backspaceKey }, // default 0
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        const float def = nv::panelParam9 (nv::panelIndex9 (r.id)).def;
        panel().edits.setOnce (r.id, r.moved);
        focusOn (r.id);
        ASSERT_TRUE (type (juce::KeyPress (r.key)));
        EXPECT_FLOAT_EQ (value (r.id), def);
        ASSERT_TRUE (type (undoKey));
        EXPECT_FLOAT_EQ (value (r.id), r.moved);
    }
    EXPECT_FLOAT_EQ (nv::panelParam9 (nv::panelIndex9 ("d1_volt")).def, 0.15f);
    EXPECT_FLOAT_EQ (nv::panelParam9 (nv::panelIndex9 ("vcoa_oct")).def, 4.0f);

    // Arrows then Delete: two steps, the reset first to be undone.
    panel().edits.setOnce ("d1_volt", 0.5f);
    focusOn ("d1_volt");
    ASSERT_TRUE (type (juce::KeyPress (juce::KeyPress::upKey)));
    const float stepped = value ("d1_volt");
    ASSERT_TRUE (type (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_TRUE (type (undoKey));
    EXPECT_FLOAT_EQ (value ("d1_volt"), stepped);
    ASSERT_TRUE (type (undoKey));
    EXPECT_FLOAT_EQ (value ("d1_volt"), 0.5f);
}

TEST_F (PanelKeys, WithTheSwitchOffKeysGoToTheHost)
{
    EXPECT_FALSE (processor->computerKeys());
    for (const char key : { 'z', 'm', '1', 'q' })
    {
        EXPECT_FALSE (type (juce::KeyPress (key))) << key;
    }
    EXPECT_EQ (processor->commands().platesWaiting(), 0);
    EXPECT_FALSE (processor->commands().droneKeyHeld (0));
}

TEST_F (PanelKeys, WithTheSwitchOnHeldKeysPlayPlatesAndDroneKeysAndReleaseOneByOne)
{
    auto& page = editor->extView;
    const auto switchArea = page.keysSwitch.area.getSmallestIntegerContainer();
    EXPECT_EQ (uitest::countNear (uitest::paintToImage (page), switchArea, juce::Colour (0xFFFF3A24), 20), 0);
    switchComputerKeys();
    ASSERT_TRUE (processor->computerKeys());
    // The switch's dot is lit on the page.
    EXPECT_GT (uitest::countNear (uitest::paintToImage (page), switchArea, juce::Colour (0xFFFF3A24), 20), 10);
    std::set<int> down;
    editor->keyPlayer.isKeyDown = [&down] (int code) { return down.count (code) > 0; };
    auto press = [&] (char key)
    {
        down.insert (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key));
        return type (juce::KeyPress (key));
    };
    auto release = [&] (char key)
    {
        down.erase (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key));
        editor->keyPlayer.keyStateChanged (false, editor.get());
    };

    // Z is plate 1, C plate 5 (the piano zigzag), M plate 12, 1 and 4 the drone keys.
    const auto image = uitest::paintToImage (panel());
    ASSERT_TRUE (press ('z'));
    ASSERT_TRUE (press ('C'));
    ASSERT_TRUE (press ('z')); // a key repeating is pressed once
    ASSERT_TRUE (press ('1'));
    ASSERT_TRUE (press ('4'));
    const auto events = takePlates();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].plate, 0);
    EXPECT_FLOAT_EQ (events[0].pressure, 0.8f);
    EXPECT_EQ (events[1].plate, 4);
    EXPECT_FLOAT_EQ (events[1].pressure, 0.8f);
    EXPECT_TRUE (processor->commands().droneKeyHeld (0));
    EXPECT_TRUE (processor->commands().droneKeyHeld (3));
    EXPECT_FALSE (processor->commands().droneKeyHeld (1));

    // Both plates are lit on the panel, their neighbour is not.
    const auto lit = uitest::paintToImage (panel());
    auto plateChanged = [&] (int plate)
    {
        for (const auto& p : panel().plates)
            if (p.index == plate)
                return uitest::countNear (lit, p.rect.toNearestInt(), juce::Colour (0xFFFFB040), 40)
                       > uitest::countNear (image, p.rect.toNearestInt(), juce::Colour (0xFFFFB040), 40) + 20;
        return false;
    };
    EXPECT_TRUE (plateChanged (0));
    EXPECT_TRUE (plateChanged (4));
    EXPECT_FALSE (plateChanged (1));

    // Letting go of Z releases plate 1 only; of 1 drone key 1 only.
    release ('z');
    auto after = takePlates();
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0].plate, 0);
    EXPECT_LT (after[0].pressure, 0.0f);
    EXPECT_TRUE (panel().plateHeld (4));
    release ('1');
    EXPECT_FALSE (processor->commands().droneKeyHeld (0));
    EXPECT_TRUE (processor->commands().droneKeyHeld (3));

    // Host shortcuts still pass: Ctrl+X is not played.
    EXPECT_FALSE (editor->keyPlayer.keyPressed (juce::KeyPress ('x', juce::ModifierKeys::ctrlModifier, 0), editor.get()));

    // The window losing the keyboard focus releases what is still held;
    // focus moving inside it does not.
    juce::FocusChangeListener& focus = editor->keyPlayer;
    focus.globalFocusChanged (&panel());
    EXPECT_TRUE (takePlates().empty());
    focus.globalFocusChanged (nullptr);
    after = takePlates();
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0].plate, 4);
    EXPECT_LT (after[0].pressure, 0.0f);
    EXPECT_FALSE (processor->commands().droneKeyHeld (3));

    // Switching off releases too, and the keys go to the host again.
    ASSERT_TRUE (press ('m'));
    ASSERT_EQ (takePlates().size(), 1u);
    switchComputerKeys();
    EXPECT_FALSE (processor->computerKeys());
    after = takePlates();
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0].plate, 11);
    EXPECT_LT (after[0].pressure, 0.0f);
    EXPECT_FALSE (press ('m'));
}

TEST_F (PanelKeys, TheSwitchIsKeptWithTheStateAndAnOldStateReadsAsOff)
{
    juce::MemoryBlock off, on;
    processor->getStateInformation (off);
    switchComputerKeys();
    processor->getStateInformation (on);

    // Written only while on.
    const auto offXml = DRV9Processor::getXmlFromBinary (off.getData(), (int) off.getSize());
    const auto onXml = DRV9Processor::getXmlFromBinary (on.getData(), (int) on.getSize());
    ASSERT_NE (offXml, nullptr);
    ASSERT_NE (onXml, nullptr);
    EXPECT_FALSE (offXml->hasAttribute ("computerKeys"));
    EXPECT_EQ (onXml->getStringAttribute ("computerKeys"), "1");

    DRV9Processor other (folder);
    EXPECT_FALSE (other.computerKeys());
    other.setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (other.computerKeys());
    // A state without the switch (as written before it existed) turns it off.
    other.setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_FALSE (other.computerKeys());
    EXPECT_EQ (other.getParameters().size(), 229);

    // The page repaints for a restored value.
    const auto shown = editor->extView.signature();
    processor->setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_NE (editor->extView.signature(), shown);
}

} // namespace
