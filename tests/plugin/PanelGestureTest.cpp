// Playing the panel with the mouse, checked against the processor's state:
// knob drags and wheel turns, buttons and toggles, the keyboard display,
// patch cables, touch plates, drone keys, the joystick, undo, change
// gestures, and a view that goes away in the middle of a press.

#include "PanelTestSupport.h"
#include "ui/panel/LearnMenu9.h"

#include "processor/ParamFormat9.h"
#include "ui/panel/PanelReaders9.h"

#include <cmath>

namespace
{

using PanelGesture = PanelFixture;

// Counts the host's change gestures of one parameter.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    // Tallies start and end notifications separately, so a test can tell an open gesture (begins
    // ahead of ends) from a finished one; value changes are ignored.
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
};

TEST_F (PanelGesture, KnobDragTable)
{
    struct Row
    {
        const char* id;
        float start;
        float upPixels; // upwards positive, screen pixels
        bool shift;
        float windowScale;
        float expected;
    };
    // Worked from the rows: a continuous knob sweeps its whole range over 200 screen pixels, so
    // 0.2 + 100/200 = 0.7. With Shift the same 100 px give 0.5 × 0.15 = 0.075, ending at 0.275.
    // The stepped octave knob moves one detent per 17 px: 16 px stay on 3, 17 px reach 4, and 51
    // px make three steps, from 3 to 6.
    const Row rows[] = {
        { "d1_volt", 0.2f, 100.0f, false, 1.0f, 0.7f },  // 200 px sweep the range
        { "d1_volt", 0.2f, 100.0f, true, 1.0f, 0.275f }, // Shift: 0.15 times finer
        { "d1_volt", 0.8f, 100.0f, false, 1.0f, 1.0f },  // stops at 1
        { "d1_volt", 0.3f, -100.0f, false, 1.0f, 0.0f }, // stops at 0
        { "d1_volt", 0.2f, 100.0f, false, 2.0f, 0.7f },  // a window at twice the size: the same screen distance
        { "vcoa_oct", 3.0f, 16.0f, false, 1.0f, 3.0f },  // a detent needs more than 16 px
        { "vcoa_oct", 3.0f, 17.0f, false, 1.0f, 4.0f },
        { "vcoa_oct", 3.0f, 51.0f, false, 1.0f, 6.0f },   // one step per 17 px
        { "vcoa_oct", 5.0f, 170.0f, false, 1.0f, 7.0f },  // never above 7
        { "vcoa_oct", 1.0f, -170.0f, false, 1.0f, 0.0f }, // never below 0
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.id) + " from " + juce::String (r.start) + " by " + juce::String (r.upPixels) +
                      (r.shift ? " shift" : "") + " scale " + juce::String (r.windowScale));
        // The transform is set on every row, so one row's zoom never carries into the next.
        view->setTransform (juce::AffineTransform::scale (r.windowScale));
        // Each row sets its start value directly, so no row depends on the result of the row
        // before.
        proc->setValue (nv::panelIndex9 (r.id), r.start);
        const auto mods = left (r.shift ? juce::ModifierKeys::shiftModifier : 0);
        auto p = centre (r.id);
        press (p, mods);
        // One view pixel at a time, as a mouse reports it.
        const float step = (r.upPixels > 0 ? -1.0f : 1.0f) / r.windowScale;
        // The loop count is the magnitude, so a negative upPixels moves the same number of pixels
        // downward.
        for (int i = 0; i < (int) std::abs (r.upPixels); ++i)
            drag (p += juce::Point<float> (0.0f, step), mods);
        release (p);
        // The value is read after release, so it is the settled result of the whole gesture.
        EXPECT_NEAR (value (r.id), r.expected, 1.0e-3f);
    }
}

TEST_F (PanelGesture, EveryDragWheelAndPressIsOneHostGesture)
{
    const int row = nv::panelIndex9 ("d1_volt");
    auto* param = proc->parameterTree().getParameter ("d1_volt");
    GestureCount count;
    param->addListener (&count);
    // The middle start leaves room for both the drag and the wheel to raise the value without
    // reaching 1.
    proc->setValue (row, 0.5f);

    auto p = centre ("d1_volt");
    // The press alone must open the gesture, so all twenty moves belong to that one gesture.
    press (p);
    for (int i = 0; i < 20; ++i)
        drag (p += juce::Point<float> (0.0f, -1.0f));
    EXPECT_EQ (count.begins, 1);
    EXPECT_EQ (count.ends, 0) << "the gesture lasts as long as the drag";
    release (p);
    EXPECT_EQ (count.ends, 1);

    // A burst of wheel events is one gesture, ended after a pause.
    juce::MouseWheelDetails wheel{ 0.0f, 0.05f, false, true, false };
    for (int i = 0; i < 5; ++i)
        view->mouseWheelMove (event (p), wheel);
    // Begins reaches 2, not 6, because the whole burst of five events shares one gesture.
    EXPECT_EQ (count.begins, 2);
    // A wheel gesture has no release event, so it ends only after ticks pass without wheel input;
    // the test allows ten.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ (count.ends, 2);
    // Expected value: 0.5, plus 0.1 from the 20-pixel drag (20/200), plus five wheel steps of 0.06
    // × 0.05 = 0.015 together, giving 0.615.
    EXPECT_NEAR (proc->panelValue (row), 0.5f + 0.1f + 5 * 0.06f * 0.05f, 1.0e-3f);
    param->removeListener (&count);

    auto* mute = proc->parameterTree().getParameter ("d1_mute1");
    GestureCount buttonCount;
    mute->addListener (&buttonCount);
    // A click on a button opens and closes its own gesture, so both counts reach 1 together.
    click (centre ("d1_mute1"));
    EXPECT_EQ (buttonCount.begins, 1);
    EXPECT_EQ (buttonCount.ends, 1);
    mute->removeListener (&buttonCount);
}

TEST_F (PanelGesture, UndoAndRedoOneStepPerGesture)
{
    proc->setValue (nv::panelIndex9 ("d1_volt"), 0.2f);
    auto p = centre ("d1_volt");
    press (p);
    for (int i = 0; i < 40; ++i)
        drag (p += juce::Point<float> (0.0f, -1.0f));
    release (p);
    click (centre ("d1_mute2")); // a latching button: 0 -> 1
    // Forty pixels at 200 px per full range add 0.2 to the 0.2 start.
    ASSERT_NEAR (value ("d1_volt"), 0.4f, 1.0e-3f);
    ASSERT_EQ (value ("d1_mute2"), 1.0f);

    const juce::KeyPress undo ('z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress redo (
        'z', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 0);
    // Undo runs newest first: the button click is taken back first, leaving the drag's 0.4 in
    // place.
    EXPECT_TRUE (view->keyPressed (undo));
    EXPECT_EQ (value ("d1_mute2"), 0.0f);
    EXPECT_NEAR (value ("d1_volt"), 0.4f, 1.0e-3f);
    EXPECT_TRUE (view->keyPressed (undo)); // the whole 40-pixel drag in one step
    EXPECT_NEAR (value ("d1_volt"), 0.2f, 1.0e-3f);
    // Redo applies the whole drag again, also in one step.
    EXPECT_TRUE (view->keyPressed (redo));
    EXPECT_NEAR (value ("d1_volt"), 0.4f, 1.0e-3f);

    // A cable patched and then undone.
    press (socket ("lfoa_out"));
    // Dragging from an output to an input makes one cable, and that patch is one undo step too.
    drag (socket ("d1_cvin"));
    release (socket ("d1_cvin"));
    ASSERT_EQ (cables().size(), 1u);
    EXPECT_TRUE (view->keyPressed (undo));
    EXPECT_TRUE (cables().empty());
    // Both the processor's list and the view's drawn list must empty, because the view keeps its
    // own cables alongside the processor's.
    EXPECT_TRUE (view->cables.empty());
    EXPECT_TRUE (view->keyPressed (redo));
    ASSERT_EQ (view->cables.size(), 1u);
    // Only the destination is compared on the view's cable, which is enough to show the redone
    // cable went to d1_cvin.
    EXPECT_EQ (view->cables[0].to, jack ("d1_cvin"));
}

TEST_F (PanelGesture, UndoStopsAtAReplacedPatch)
{
    const juce::KeyPress undo ('z', juce::ModifierKeys::ctrlModifier, 0);
    press (socket ("lfoa_out"));
    drag (socket ("d1_cvin"));
    release (socket ("d1_cvin"));
    set ("d1_volt", 0.3f);
    auto p = centre ("d1_volt");
    press (p);
    for (int i = 0; i < 20; ++i)
        drag (p += juce::Point<float> (0.0f, -1.0f));
    release (p);
    ASSERT_EQ (cables().size(), 1u);

    // "Berlin Five", loaded from the top bar or by the host, then undo at
    // once (before the view's next tick) and after it: the preset stays whole.
    int index = -1;
    // The loop stops at the first matching name, because index < 0 is part of its condition.
    for (int i = 0; i < proc->getNumPrograms() && index < 0; ++i)
        if (proc->getProgramName (i) == "Berlin Five")
            index = i;
    ASSERT_GE (index, 0);
    // Loading a program must cut the undo history, so the cable and drag made before the load
    // cannot be undone across it.
    proc->setCurrentProgram (index);
    const auto loaded = cables();
    const float volt = value ("d1_volt");
    ASSERT_FALSE (loaded.empty());
    // The first undo comes before the view has ticked and the second after; neither may reach back
    // past the load.
    view->keyPressed (undo);
    tick();
    view->keyPressed (undo);
    EXPECT_EQ (cables(), loaded);
    EXPECT_EQ (value ("d1_volt"), volt);

    // A state restored over it ends the history as well; edits after it undo.
    juce::MemoryBlock state;
    // Snapshot taken while d1_mute2 is off, so restoring it later turns the button back off.
    proc->getStateInformation (state);
    click (centre ("d1_mute2"));
    ASSERT_EQ (value ("d1_mute2"), 1.0f);
    // Restoring state works like the program load: it turns d1_mute2 back off and leaves no
    // earlier step to undo.
    proc->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (value ("d1_mute2"), 0.0f);
    tick();
    // This undo has nothing after the restore to take back, so the mute stays at 0.
    view->keyPressed (undo);
    EXPECT_EQ (value ("d1_mute2"), 0.0f);
    click (centre ("d1_mute2"));
    // A click made after the restore can be undone, and the undo stops at that step; the cables
    // loaded earlier are untouched.
    view->keyPressed (undo);
    EXPECT_EQ (value ("d1_mute2"), 0.0f);
    EXPECT_EQ (cables(), loaded);
}

TEST_F (PanelGesture, WheelStepsByWholeNotches)
{
    // A mouse wheel click is one detent of a stepped knob.
    proc->setValue (nv::panelIndex9 ("vcoa_oct"), 3.0f);
    // One non-smooth event of this size moves the stepped knob one detent, from 3 to 4.
    const juce::MouseWheelDetails click{ 0.0f, 50.0f / 256.0f, false, false, false };
    view->mouseWheelMove (event (centre ("vcoa_oct")), click);
    EXPECT_EQ (value ("vcoa_oct"), 4.0f);

    // A trackpad's burst of ten small deltas adds up to one notch: one step
    // of the display's MODE page, not ten.
    set ("kb_mode", 0.0f);
    // Ten smooth deltas of 0.02 sum to 0.2, just over the 50/256 ≈ 0.195 of one mouse notch. So
    // the burst makes exactly one step of kb_mode, from 0 to 1.
    const juce::MouseWheelDetails smooth{ 0.0f, 0.02f, false, true, false };
    for (int i = 0; i < 10; ++i)
        view->mouseWheelMove (event (centre ("kb_enc")), smooth);
    EXPECT_EQ (proc->extValue ("kb_mode"), 1.0f);

    // The wheel over a button does nothing.
    const float octave = proc->extValue ("kb_octave");
    view->mouseWheelMove (event (centre ("kb_up")), click);
    EXPECT_EQ (proc->extValue ("kb_octave"), octave);
}

TEST_F (PanelGesture, ButtonsTogglesAndDoubleClicks)
{
    // Latching buttons flip; the octave buttons step kb_octave and show its page.
    click (centre ("d1_hold"));
    EXPECT_EQ (value ("d1_hold"), 1.0f);
    click (centre ("d1_hold"));
    EXPECT_EQ (value ("d1_hold"), 0.0f);
    // The start is above the top, so the clamp on the up button shows.
    set ("kb_octave", 6.0f);
    press (centre ("kb_up"));
    // While held, the pressed control is the button itself; releasing it clears the pressed state
    // to none.
    EXPECT_EQ (view->ctl (view->state().pressed), &ctl ("kb_up"));
    release (centre ("kb_up"));
    EXPECT_EQ (view->ctl (view->state().pressed), nullptr);
    EXPECT_EQ (proc->extValue ("kb_octave"), 6.0f) << "clamped at +4";
    EXPECT_EQ (view->state().kbPage, 3);
    // One step down from the clamped 6 gives 5.
    click (centre ("kb_down"));
    EXPECT_EQ (proc->extValue ("kb_octave"), 5.0f);

    // Three-position toggles by where they are clicked, two-position ones flip.
    const auto& t = ctl ("lfoa_speed");
    const auto& a = nv::Assets9::get();
    // Converts the toggle's panel position into a view y using the asset geometry values. Points 8
    // px above or below that row land on the two end positions.
    const float row = ((t.y - a.y0) * a.cosT - 4.0f * a.sinT) * a.pxmm * 0.5f;
    const float x = t.hit.getCentreX();
    click ({ x, row - 8.0f });
    EXPECT_EQ (value ("lfoa_speed"), 0.0f);
    click ({ x, row + 8.0f });
    EXPECT_EQ (value ("lfoa_speed"), 2.0f);
    // The order top, bottom, then middle shows that each click sets a position by where it lands,
    // rather than stepping.
    click ({ x, row });
    EXPECT_EQ (value ("lfoa_speed"), 1.0f);
    // The gate is read first, so the flip check holds whatever value it starts with.
    const float gate = value ("seq_gate1");
    click (centre ("seq_gate1"));
    EXPECT_EQ (value ("seq_gate1"), 1.0f - gate);

    // Double clicks: a knob to its default, the joystick to its centre.
    proc->setValue (nv::panelIndex9 ("d1_volt"), 0.9f);
    view->mouseDoubleClick (event (centre ("d1_volt")));
    // A double click returns the knob to the parameter table's default, not to some fixed number.
    EXPECT_NEAR (value ("d1_volt"), nv::panelParam9 (nv::panelIndex9 ("d1_volt")).def, 1.0e-4f);
    const auto joy = view->model.joyCentre;
    // From the expected 0.75, a 9-pixel offset covers half of the 0.5 span from centre to edge, so
    // the edge sits 18 pixels out.
    press (joy + juce::Point<float> (9.0f, 0.0f)); // half way to the right edge
    EXPECT_NEAR (value ("joy_x"), 0.75f, 1.0e-4f);
    // A drag far past the bounds clamps: left drives X to 0 and down drives Y to 1.
    drag (joy + juce::Point<float> (-100.0f, 100.0f));
    EXPECT_EQ (value ("joy_x"), 0.0f);
    EXPECT_EQ (value ("joy_y"), 1.0f) << "downwards raises Y";
    release (joy);
    // A double click slightly off centre still resets both axes to 0.5.
    view->mouseDoubleClick (event (view->model.joyCentre + juce::Point<float> (10.0f, 0.0f)));
    EXPECT_EQ (value ("joy_x"), 0.5f);
    EXPECT_EQ (value ("joy_y"), 0.5f);
}

TEST_F (PanelGesture, DisplayPagesBothWaysAndTheEncoder)
{
    const auto display = view->model.displayRect.getCentre();
    // Seventeen clicks walk pages 1 to 16 and then wrap to 0, so i % 17 is the expected page.
    for (int i = 1; i <= 17; ++i)
    {
        click (display);
        EXPECT_EQ (view->state().kbPage, i % 17);
    }
    // A right click steps back from page 0 to the last page, 16. A left click with Ctrl counts as
    // a right click and goes back to 15.
    click (display, right());
    EXPECT_EQ (view->state().kbPage, 16);
    click (display, left (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (view->state().kbPage, 15);

    // Pressing the encoder without turning it pages on; turning it changes the page's value.
    view->gestures.state().kbPage = 16;
    click (centre ("kb_enc"));
    EXPECT_EQ (view->state().kbPage, 0);
    set ("kb_mode", 0.0f);
    auto p = centre ("kb_enc");
    // An 11-pixel drag counts as a turn: the page stays at 0 while MODE goes up one step.
    press (p);
    for (int i = 0; i < 11; ++i)
        drag (p += juce::Point<float> (0.0f, -1.0f));
    release (p);
    EXPECT_EQ (view->state().kbPage, 0);
    EXPECT_EQ (proc->extValue ("kb_mode"), 1.0f);

    // TEMPO moves about one BPM per notch; SEQ RECORD toggles recording.
    view->gestures.state().kbPage = 7;
    set ("kb_bpm", 120.0f);
    // stepMenu moves the current page's value by one notch; the expected tempo is 120 + 290 ×
    // 0.0035 = 121.015.
    view->gestures.stepMenu (+1);
    EXPECT_NEAR (proc->extValue ("kb_bpm"), 120.0f + 290.0f * 0.0035f, 1.0e-3f);
    view->gestures.state().kbPage = 16;
    // Taking any pending toggle first clears the flag, so the check below sees only what this step
    // set.
    proc->commands().takeKeyRecordingToggle();
    // On the SEQ RECORD page, a step in either direction (here -1) requests the recording toggle.
    view->gestures.stepMenu (-1);
    EXPECT_EQ (proc->commands().keyRecordingToggleWaiting(), true);
}

TEST_F (PanelGesture, CableEditingTable)
{
    struct C
    {
        const char* from;
        const char* to;
        const char* colour;
    };
    struct Row
    {
        const char* name;
        std::vector<C> before;
        const char* pressAt; // a jack id
        juce::ModifierKeys mods;
        const char* releaseAt; // a jack id, or nullptr for bare panel
        std::vector<C> after;
    };
    // This point has no control on it; the tooltip test uses the same spot and expects no text.
    const juce::Point<float> bare{ 1510.0f, 975.0f };
    // The after-lists show the colour rule. A new cable takes the next colour, red first, because
    // the counter is reset on every row. A lifted cable keeps its own colour, as the blue one
    // moved to lfob_out does.
    const Row rows[] = {
        { "an input's cable moves to another input, replacing its cable",
          { { "lfoa_out", "d1_cvin", "red" }, { "ega_out", "d2_cvin", "blue" } },
          "d1_cvin",
          left(),
          "d2_cvin",
          { { "lfoa_out", "d2_cvin", "red" } } },
        { "Shift on an output with a cable starts one more",
          { { "lfoa_out", "d1_cvin", "blue" } },
          "lfoa_out",
          left (juce::ModifierKeys::shiftModifier),
          "d2_cvin",
          { { "lfoa_out", "d1_cvin", "blue" }, { "lfoa_out", "d2_cvin", "red" } } },
        { "a plain click on an output lifts its newest cable",
          { { "lfoa_out", "d1_cvin", "red" }, { "lfoa_out", "d2_cvin", "blue" } },
          "lfoa_out",
          left(),
          "lfob_out",
          { { "lfoa_out", "d1_cvin", "red" }, { "lfob_out", "d2_cvin", "blue" } } },
        { "a new cable dropped on an input", {}, "ega_out", left(), "d5_cvin", { { "ega_out", "d5_cvin", "red" } } },
        { "a new cable dropped from input to output is turned round",
          {},
          "d5_cvin",
          left(),
          "ega_out",
          { { "ega_out", "d5_cvin", "red" } } },
        { "output to output makes nothing", {}, "lfoa_out", left(), "lfob_out", {} },
        { "a new cable dropped on its own jack makes nothing", {}, "lfoa_out", left(), "lfoa_out", {} },
        { "a lifted cable dropped on bare panel is gone",
          { { "lfoa_out", "d1_cvin", "red" }, { "ega_out", "d2_cvin", "blue" } },
          "d1_cvin",
          left(),
          nullptr,
          { { "ega_out", "d2_cvin", "blue" } } },
        { "right-click removes every cable of the jack",
          { { "lfoa_out", "d1_cvin", "red" }, { "lfoa_out", "d2_cvin", "blue" }, { "ega_out", "d5_cvin", "green" } },
          "lfoa_out",
          right(),
          "lfoa_out",
          { { "ega_out", "d5_cvin", "green" } } },
        { "Ctrl-click removes them too",
          { { "lfoa_out", "d1_cvin", "red" } },
          "d1_cvin",
          left (juce::ModifierKeys::ctrlModifier),
          "d1_cvin",
          {} },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        std::vector<nv::Cable9> before;
        for (const auto& c : r.before)
            before.push_back ({ jack (c.from), jack (c.to), c.colour });
        proc->setCables (before);
        // The view draws from its own list, so it is rebuilt after every direct setCables.
        view->rebuildCables();
        // Resetting the colour counter makes the first new cable of each row red.
        view->gestures.state().colourCount = 0;

        press (socket (r.pressAt), r.mods);
        const auto end = r.releaseAt != nullptr ? socket (r.releaseAt) : bare;
        // One drag event to the end point is enough. The modifiers are passed again so that Shift
        // or Ctrl stay held through the gesture.
        drag (end, r.mods);
        release (end);

        std::vector<nv::Cable9> expected;
        for (const auto& c : r.after)
            expected.push_back ({ jack (c.from), jack (c.to), c.colour });
        EXPECT_EQ (cables(), expected);
        // Whatever the outcome, the drag state must be cleared; -1 means no drop target.
        EXPECT_FALSE (view->state().dragging);
        EXPECT_EQ (view->state().dropTarget, -1);
        ASSERT_EQ (view->cables.size(), expected.size());
        // The view's cables are matched by order and destination only.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ (view->cables[i].to, expected[i].dst);
    }
}

TEST_F (PanelGesture, HostCableChangeDuringADragSurvivesTheDrop)
{
    proc->setCables (
        { { jack ("lfoa_out"), jack ("d1_cvin"), "red" }, { jack ("ega_out"), jack ("d2_cvin"), "blue" } });
    view->rebuildCables();
    press (socket ("d1_cvin"));
    drag (socket ("d5_cvin"));
    // During the drag, dropTarget holds the index of the jack under the pointer.
    EXPECT_EQ (view->state().dropTarget, jack ("d5_cvin"));
    // The host replaces the whole list while the cable hangs from the pointer.
    proc->setCables ({ { jack ("vcoa_out"), jack ("d4_cvin"), "white" } });
    view->rebuildCables();
    // The drop applies to the list as it stands now. The host's cable stays, the lifted red cable
    // is added after it at d5_cvin, and the blue cable the host removed does not return.
    release (socket ("d5_cvin"));
    const std::vector<nv::Cable9> expected{ { jack ("vcoa_out"), jack ("d4_cvin"), "white" },
                                            { jack ("lfoa_out"), jack ("d5_cvin"), "red" } };
    EXPECT_EQ (cables(), expected);
}

TEST_F (PanelGesture, DroppedCableKeepsTheDraggedShapeAndMotion)
{
    press (socket ("lfoa_out"));
    // Ticks between the drags let the hanging rope move, so it carries motion (prev) as well as
    // shape.
    for (int i = 0; i < 10; ++i)
    {
        drag (socket ("d5_cvin"));
        tick();
    }
    // The rope is copied before release, while it is still the live drag rope.
    const auto shape = view->state().dragRope;
    release (socket ("d5_cvin"));
    ASSERT_EQ (view->cables.size(), 1u);
    const auto& c = view->cables[0];
    EXPECT_EQ (c.pts, shape.pts);
    EXPECT_EQ (c.prev, shape.prev);
    const auto a = view->jackTop (c.from), b = view->jackTop (c.to);
    // Slack is 1.12 times the straight distance between the two jack tops, plus 26; for jacks 100
    // apart that gives 138.
    EXPECT_FLOAT_EQ (c.slack, a.getDistanceFrom (b) * 1.12f + 26.0f);
}

TEST_F (PanelGesture, PlatesPressSlideAndRelease)
{
    // Collects every queued plate event and empties the queue.
    auto drain = [this]
    {
        std::vector<PlateEvent> events;
        proc->commands().takePlates ([&] (const PlateEvent& e) { events.push_back (e); });
        return events;
    };
    const auto& p2 = view->plates[2].rect;
    const auto& p3 = view->plates[3].rect;
    // One pixel above the bottom of plate 2 is its lowest point, which the test expects at full
    // pressure.
    press ({ p2.getCentreX(), p2.getBottom() - 1.0f });
    // Sliding onto plate 3, one pixel below its top, is expected to give about 0.25, a lighter
    // touch near the top.
    drag ({ p3.getCentreX(), p3.getY() + 1.0f });
    release ({ p3.getCentreX(), p3.getY() + 1.0f });
    const auto events = drain();
    // Four events: press 2, release 2 (a negative pressure marks a release), press 3, then release
    // 3 on mouse up.
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].plate, 2);
    EXPECT_NEAR (events[0].pressure, 1.0f, 0.02f) << "low on the plate presses harder";
    EXPECT_EQ (events[1].plate, 2);
    EXPECT_LT (events[1].pressure, 0.0f);
    EXPECT_EQ (events[2].plate, 3);
    EXPECT_NEAR (events[2].pressure, 0.25f, 0.02f);
    EXPECT_EQ (events[3].plate, 3);
    EXPECT_LT (events[3].pressure, 0.0f);
}

TEST_F (PanelGesture, PlateReleaseSurvivesAFullQueue)
{
    auto fill = [this]
    {
        // Pushes plate-11 events until plateRoom reports no space left.
        while (proc->commands().plateRoom() > 0)
            proc->commands().pushPlate (11, 0.5f);
    };
    auto drainLast = [this]
    {
        // Plate -1 is returned when the queue held nothing.
        PlateEvent last{ -1, 0.0f };
        proc->commands().takePlates ([&] (const PlateEvent& e) { last = e; });
        return last;
    };
    const auto at = view->plates[4].rect.getCentre();
    press (at);
    ASSERT_EQ (view->state().heldPlate, 4);
    fill(); // the audio thread has stopped taking events
    release (at);
    // The view lets go at once, even though the queue cannot yet take the release.
    EXPECT_EQ (view->state().heldPlate, -1);
    tick();
    // This drain empties the filler; the last event taken is still 11, so the release had not
    // entered the queue.
    EXPECT_EQ (drainLast().plate, 11); // still only the filler: the release waits
    tick();                            // the audio thread took the queue; the release goes out
    const auto last = drainLast();
    EXPECT_EQ (last.plate, 4);
    EXPECT_LT (last.pressure, 0.0f);

    // A press the full queue refused is not held, and sends no release.
    fill();
    press (at);
    // The refused press leaves nothing held, so the later release has nothing to send and nothing
    // waits after the tick.
    EXPECT_EQ (view->state().heldPlate, -1);
    release (at);
    drainLast();
    tick();
    EXPECT_EQ (proc->commands().platesWaiting(), 0);
}

TEST_F (PanelGesture, TeardownOrHidingDuringAPressLetsGo)
{
    for (const bool hide : { false, true })
    {
        SCOPED_TRACE (hide ? "hidden" : "destroyed");
        // A copy, so the key number can still be read after the view is destroyed.
        const auto key = view->dkeys[0];
        press (key.rect.getCentre());
        // The command index is the key's number minus one.
        ASSERT_TRUE (proc->commands().droneKeyHeld (key.key - 1));
        view->mouseMove (event (view->orbs[0].centre));
        // Hovering the first orb raises its shadow above 0.5, so the reset to 0 can be seen.
        ASSERT_GT (proc->commands().orbShadow (0), 0.5f);
        // Empties the plate queue before the view goes.
        proc->commands().takePlates ([] (const PlateEvent&) {});
        if (hide)
            view->setVisible (false);
        else
            view.reset();
        // Hiding and destroying must each release the drone key and clear the orb shadow.
        EXPECT_FALSE (proc->commands().droneKeyHeld (key.key - 1));
        EXPECT_EQ (proc->commands().orbShadow (0), 0.0f);
        if (!hide)
            SetUp();
    }
    // A plate held while the view goes.
    press (view->plates[1].rect.getCentre());
    // The press event is drained first, so the only event left after the reset is the release.
    proc->commands().takePlates ([] (const PlateEvent&) {});
    view.reset();
    std::vector<PlateEvent> events;
    proc->commands().takePlates ([&] (const PlateEvent& e) { events.push_back (e); });
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].plate, 1);
    EXPECT_LT (events[0].pressure, 0.0f);
}

// A cable lifted from its jack and never dropped (the window hidden or closed
// mid-drag) goes back where it was, unless its input was patched meanwhile; a
// new cable never dropped is not made.
TEST_F (PanelGesture, AbandonedCableDragPutsTheLiftedCableBack)
{
    const nv::Cable9 patched{ jack ("lfoa_out"), jack ("d1_cvin"), "red" };
    const nv::Cable9 other{ jack ("lfob_out"), jack ("d1_cvin"), "blue" };
    // The loop covers each way of abandoning a drag: ending 0 hides the view, 1 destroys it, and 2
    // has the host patch the input before the view is hidden.
    for (const int ending : { 0, 1, 2 }) // hidden, destroyed, input patched meanwhile
    {
        SCOPED_TRACE (ending);
        proc->setCables ({ patched });
        view->rebuildCables();
        press (socket ("d1_cvin"));
        // Dragging 60 and 40 pixels away from the input lifts its cable; the processor's list is
        // empty while the cable hangs.
        drag (socket ("d1_cvin") + juce::Point<float> (60.0f, 40.0f));
        ASSERT_TRUE (cables().empty()) << "lifted";
        // The host patches the same input before the drag ends, so the lifted cable must not be
        // put back over the new one.
        if (ending == 2)
            proc->setCables ({ other });
        if (ending == 1)
            view.reset();
        else
            view->setVisible (false);
        EXPECT_EQ (cables(), std::vector<nv::Cable9> { ending == 2 ? other : patched });
        if (ending == 1)
            SetUp();
        // Shows the view again for the next round; after SetUp this is already a new view.
        view->setVisible (true);
    }

    proc->setCables ({});
    press (socket ("lfoa_out"));
    // A new cable from an output that is dragged off and then hidden must leave the cable list
    // empty.
    drag (socket ("lfoa_out") + juce::Point<float> (60.0f, 40.0f));
    view->setVisible (false);
    EXPECT_TRUE (cables().empty());
}

TEST_F (PanelGesture, OrbShadeFollowsThePointer)
{
    const auto& orb = view->orbs[0];
    view->mouseMove (event (orb.centre));
    // At the centre the shade is 0.95; at 1.1 radii out it falls to 0.5; leaving the view sets it
    // to 0.
    EXPECT_FLOAT_EQ (proc->commands().orbShadow (0), 0.95f);
    view->mouseMove (event (orb.centre + juce::Point<float> (1.1f * orb.radius, 0.0f)));
    EXPECT_NEAR (proc->commands().orbShadow (0), 0.5f, 1.0e-3f);
    view->mouseExit (event ({ 0.0f, 0.0f }));
    EXPECT_EQ (proc->commands().orbShadow (0), 0.0f);
}

TEST_F (PanelGesture, MenusLearnAndCartridges)
{
    struct Shown
    {
        juce::PopupMenu menu;
        std::function<void (int)> done;
    };
    std::vector<Shown> shown;
    // Replacing showMenu captures each menu and its callback, so the test can read the items and
    // answer as a user would, without a real popup.
    view->showMenu = [&shown] (juce::PopupMenu m, juce::Rectangle<int>, std::function<void (int)> done) {
        shown.push_back ({ std::move (m), std::move (done) });
    };
    // Lists the item texts and marks disabled ones " (off)", so enablement is checked together
    // with the names.
    auto items = [] (const juce::PopupMenu& m)
    {
        juce::StringArray names;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            names.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));
        return names;
    };
    // The typed value comes before the reset.
    auto withTyped = [] (juce::StringArray names)
    {
        // Inserting before the last entry puts the typed-value item just ahead of "Reset to
        // default".
        names.insert (names.size() - 1, nv::LearnMenu9::typedItemText());
        return names;
    };

    // A right click on a knob opens its learn menu instead of a drag.
    const float volt = value ("d1_volt");
    press (centre ("d1_volt"), right());
    release (centre ("d1_volt"));
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (items (shown[0].menu),
               withTyped (juce::StringArray ({ "MIDI Learn", "No MIDI CC assigned (off)", "Reset to default" })));
    // No control is active, so no drag began and the value did not move.
    EXPECT_EQ (view->ctl (view->state().active), nullptr);
    EXPECT_EQ (value ("d1_volt"), volt);
    // Result 1 is MIDI Learn. It arms learning with the knob's position in the parameter id list
    // as the target.
    shown[0].done (1);
    EXPECT_TRUE (proc->midiLearn().isArmed());
    EXPECT_EQ (proc->midiLearn().target(), proc->parameterIds().indexOf ("d1_volt"));

    proc->midiLearn().cancel();
    // With CC 20 assigned, the second menu item turns into an enabled entry naming that CC.
    proc->midiLearn().assign (20, proc->parameterIds().indexOf ("d1_volt"));
    press (centre ("d1_volt"), right());
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (items (shown[1].menu),
               withTyped (juce::StringArray ({ "MIDI Learn", "Clear MIDI CC 20", "Reset to default" })));
    // Result 2 clears the assignment, so mapping then returns -1 for CC 20.
    shown[1].done (2);
    EXPECT_EQ (proc->midiLearn().mapping (20), -1);

    // "Reset to default": the value a new instance plays, as one undo step.
    set ("d1_volt", 0.9f);
    press (centre ("d1_volt"), right());
    // Result 3 resets to the default. The next line checks that the default differs from 0.9, so
    // the reset is visible.
    shown.back().done (3);
    const float def = nv::panelParam9 (nv::panelIndex9 ("d1_volt")).def;
    ASSERT_NE (def, 0.9f);
    EXPECT_NEAR (value ("d1_volt"), def, 1.0e-6f);
    EXPECT_TRUE (view->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_NEAR (value ("d1_volt"), 0.9f, 1.0e-6f);

    // A menu answered after its view is gone does nothing.
    press (centre ("d1_volt"), right());
    // The callback is copied before the view is destroyed; answering it afterwards must not arm
    // learning.
    auto late = shown.back().done;
    view.reset();
    late (1);
    EXPECT_FALSE (proc->midiLearn().isArmed());
    // SetUp makes a new view, so its showMenu hook has to be installed again.
    SetUp();
    view->showMenu = [&shown] (juce::PopupMenu m, juce::Rectangle<int>, std::function<void (int)> done) {
        shown.push_back ({ std::move (m), std::move (done) });
    };

    // The cartridge slot.
    press (view->model.slotRect.getCentre());
    auto& slot = shown.back();
    const auto top = items (slot.menu);
    EXPECT_EQ (top, juce::StringArray ({ "Load a cartridge", "Channel L", "Channel R", "Both channels" }));
    // Results go by hundreds: 1xx sets channel L, 2xx channel R, 3xx both, and the remainder is
    // the program (102 → 2, 205 → 5, 312 → 12). Result 0, a dismissed menu, leaves fx_cart_l at 0.
    slot.done (0);
    EXPECT_EQ (value ("fx_cart_l"), 0.0f);
    slot.done (102);
    EXPECT_EQ (value ("fx_cart_l"), 2.0f);
    slot.done (205);
    EXPECT_EQ (value ("fx_cart_r"), 5.0f);
    slot.done (312);
    EXPECT_EQ (value ("fx_cart_l"), 12.0f);
    EXPECT_EQ (value ("fx_cart_r"), 12.0f);
}

TEST_F (PanelGesture, TypedValuesSetTheControlInItsOwnUnits)
{
    std::vector<std::function<void (int)>> menus;
    // This hook also checks that every menu lists the typed-value item, enabled, with the expected
    // id and text.
    view->showMenu = [&menus] (juce::PopupMenu m, juce::Rectangle<int>, std::function<void (int)> done)
    {
        bool listed = false;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            listed = listed || (it.getItem().itemID == nv::LearnMenu9::typed &&
                                it.getItem().text == nv::LearnMenu9::typedItemText() && it.getItem().isEnabled);
        EXPECT_TRUE (listed);
        menus.push_back (std::move (done));
    };
    std::vector<nv::ValueEntry9::Field> fields;
    nv::ValueEntry9::Done answer;
    // Records each field shown and keeps the latest answer callback, so the test can type as the
    // user would.
    view->valueEntry.present = [&] (const nv::ValueEntry9::Field& f, nv::ValueEntry9::Done done)
    {
        fields.push_back (f);
        answer = std::move (done);
    };
    // Opens the menu with a right click and picks the typed-value item by its id.
    auto openFromMenu = [&] (const char* id)
    {
        press (centre (id), right());
        release (centre (id));
        ASSERT_FALSE (menus.empty());
        menus.back() (nv::LearnMenu9::typed);
    };

    // The field shows the value as the host shows it; Return sets the typed
    // frequency: 20 Hz * 1000^v = 2 kHz gives v = 2/3.
    const int freq = nv::panelIndex9 ("flt_freq_l");
    openFromMenu ("flt_freq_l");
    ASSERT_EQ (fields.size(), 1u);
    EXPECT_EQ (fields[0].title, nv::panelParam9 (freq).name);
    // The field text must match both the panel formatter and the host parameter's text.
    EXPECT_EQ (fields[0].text, nv::formatPanel9 (freq, value ("flt_freq_l")));
    EXPECT_EQ (fields[0].text, proc->parameter ("flt_freq_l")->getCurrentValueAsText());
    const float before = value ("flt_freq_l");
    // Makes sure the start is not already 2/3; otherwise the check below would prove nothing.
    ASSERT_GT (std::abs (before - 2.0f / 3.0f), 0.01f);
    answer ("2 kHz");
    EXPECT_NEAR (value ("flt_freq_l"), 2.0f / 3.0f, 1.0e-5f);
    EXPECT_EQ (nv::formatPanel9 (freq, value ("flt_freq_l")), "2.00 kHz");

    // One Ctrl+Z takes the whole entry back.
    EXPECT_TRUE (view->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_NEAR (value ("flt_freq_l"), before, 1.0e-6f);

    // Ctrl-click on a knob opens its menu, as the right button does, and
    // starts no drag; a value beyond the knob's travel stops where a drag
    // stops, and a bare number reads as Hz.
    const auto menusBefore = menus.size();
    press (centre ("flt_freq_l"), left (juce::ModifierKeys::ctrlModifier));
    release (centre ("flt_freq_l"));
    ASSERT_EQ (menus.size(), menusBefore + 1);
    EXPECT_EQ (view->ctl (view->state().active), nullptr);
    // Ctrl-click only opens the menu; no field appears until the menu is answered.
    EXPECT_EQ (fields.size(), 1u);
    menus.back() (nv::LearnMenu9::typed);
    ASSERT_EQ (fields.size(), 2u);
    // 90000 Hz lies above the top of the range, 20 Hz × 1000 = 20 kHz, so v clamps to 1.
    answer ("90000 Hz");
    EXPECT_EQ (value ("flt_freq_l"), 1.0f);
    openFromMenu ("flt_freq_l");
    answer ("200");
    // A bare 200 reads as 200 Hz: 1000^v = 10 gives v = 1/3.
    EXPECT_NEAR (value ("flt_freq_l"), 1.0f / 3.0f, 1.0e-5f);

    // Text that does not read as a value changes nothing and leaves no step.
    for (const char* garbage : { "loud", "", "12 parsecs", "1-2", "kHz" })
    {
        // Each bad text opens the field again and must neither move the value nor add an undo
        // step.
        openFromMenu ("flt_freq_l");
        answer (garbage);
        EXPECT_NEAR (value ("flt_freq_l"), 1.0f / 3.0f, 1.0e-5f) << garbage;
    }
    // The single undo therefore skips past them all and takes back the "200" entry, returning to
    // 1.
    EXPECT_TRUE (view->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (value ("flt_freq_l"), 1.0f);

    // A pan reads its side; a choice reads its label.
    openFromMenu ("mix_pan1");
    EXPECT_EQ (fields.back().text, "L40");
    answer ("R50");
    // R50 lies half way from centre to right: 0.5 + 0.25 = 0.75.
    EXPECT_NEAR (value ("mix_pan1"), 0.75f, 1.0e-6f);
    openFromMenu ("vcoa_wave");
    EXPECT_EQ (fields.back().text, "saw");
    answer ("SQR");
    // Upper-case SQR still picks choice 3, even though the field showed "saw" in lower case.
    EXPECT_EQ (value ("vcoa_wave"), 3.0f);

    // A field answered after its view is gone does nothing.
    openFromMenu ("mix_pan1");
    // The answer is copied so it outlives the view; answering "C" afterwards must leave the pan at
    // 0.75.
    auto late = answer;
    view.reset();
    late ("C");
    EXPECT_NEAR (proc->panelValue (nv::panelIndex9 ("mix_pan1")), 0.75f, 1.0e-6f);
}

TEST_F (PanelGesture, TooltipsAndScreenReadersTellNameAndValue)
{
    proc->setValue (nv::P9::vcoa_oct, 3.0f);
    const auto text = view->tooltipAt (centre ("vcoa_oct"));
    EXPECT_TRUE (text.startsWith (nv::panelParam9 (nv::P9::vcoa_oct).name)) << text;
    EXPECT_TRUE (text.endsWith (nv::formatPanel9 (nv::P9::vcoa_oct, 3.0f))) << text;
    // The bare-panel point used by the cable table has no tooltip.
    EXPECT_TRUE (view->tooltipAt ({ 1510.0f, 975.0f }).isEmpty());
    // A jack tells its name and what it is patched to.
    EXPECT_EQ (view->tooltipAt (socket ("d1_cvin")), "d1_cvin input: not patched");
    proc->setCables ({ { nv::jk9::jackIndex ("lfoa_out"), nv::jk9::jackIndex ("d1_cvin"), "red" } });
    view->rebuildCables();
    // Both ends describe the same cable: the input names its source and the output names its
    // destination.
    EXPECT_EQ (view->tooltipAt (socket ("d1_cvin")), "d1_cvin input: red cable to lfoa_out");
    EXPECT_EQ (view->tooltipAt (socket ("lfoa_out")), "lfoa_out output: red cable to d1_cvin");
    proc->setCables ({});
    view->rebuildCables();

    // Controls and surfaces without a parameter of their own say what they do.
    proc->setExtValue ("kb_octave", 4.0f);
    // Each expected text embeds a value formatted from the ext parameter table, so it matches
    // whatever those formatters print.
    const std::pair<juce::Point<float>, juce::String> spots[] = {
        { centre ("kb_up"), "Octave up (octave " + nv::formatExt9 (nv::extParams9()[(size_t) nv::extIndex9 ("kb_octave")], 4.0f) + ")" },
        { centre ("kb_down"), "Octave down (octave " + nv::formatExt9 (nv::extParams9()[(size_t) nv::extIndex9 ("kb_octave")], 4.0f) + ")" },
        { centre ("kb_enc"), "Keyboard menu: MODE: " + nv::formatExt9 (nv::extParams9()[(size_t) nv::extIndex9 ("kb_mode")], proc->extValue ("kb_mode"))
                                 + " (turn to change, press for the next page)" },
        { view->dkeys[2].rect.getCentre(), "Drone key " + juce::String (view->dkeys[2].key) + ": hold to sound drone " + juce::String (view->dkeys[2].key) },
        { view->plates[11].rect.getCentre(), "Touch plate 12: play the keyboard (lower on the plate presses harder)" },
        { view->model.slotRect.getCentre(), "Cartridge slot: choose the effect programs" },
        { view->model.displayRect.getCentre(), "Keyboard display: MODE (click for the next page, right-click for the previous)" },
    };
    for (const auto& [where, expected] : spots)
        EXPECT_EQ (view->tooltipAt (where), expected);
    // The joystick's text carries live values, so only its start is checked.
    EXPECT_TRUE (view->tooltipAt (view->model.joyCentre).startsWith ("Joystick: X ")) << view->tooltipAt (view->model.joyCentre);

    // Without a window the framework hands out no handlers: make them as it would.
    std::vector<std::unique_ptr<juce::AccessibilityHandler>> handlers;
    juce::AccessibilityHandler* knob = nullptr;
    juce::AccessibilityHandler* jackReader = nullptr;
    // Every child of the view must be a PanelReader9; the loop fails on any other child.
    for (auto* child : view->getChildren())
    {
        auto* reader = dynamic_cast<nv::PanelReader9*> (child);
        ASSERT_NE (reader, nullptr);
        handlers.push_back (reader->createAccessibilityHandler());
        auto* h = handlers.back().get();
        ASSERT_NE (h, nullptr);
        // The knob and jack handlers are found by their titles.
        if (h->getTitle() == nv::panelParam9 (nv::P9::vcoa_oct).name)
            knob = h;
        if (h->getTitle() == "lfoa_out output")
            jackReader = h;
    }
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (knob->getValueInterface(), nullptr);
    EXPECT_EQ (knob->getValueInterface()->getCurrentValueAsString(), nv::formatPanel9 (nv::P9::vcoa_oct, 3.0f));
    // setValue takes the control's own units: 5.0 sets vcoa_oct to 5 directly, not as a 0..1
    // fraction.
    knob->getValueInterface()->setValue (5.0);
    EXPECT_EQ (value ("vcoa_oct"), 5.0f);

    ASSERT_NE (jackReader, nullptr);
    EXPECT_EQ (jackReader->getValueInterface()->getCurrentValueAsString(), "not patched");
    proc->setCables ({ { jack ("lfoa_out"), jack ("d1_cvin"), "red" } });
    view->rebuildCables();
    // The jack's value text follows the cables after a rebuild, with no new handler needed.
    EXPECT_EQ (jackReader->getValueInterface()->getCurrentValueAsString(), "red cable to d1_cvin");
}

} // namespace
