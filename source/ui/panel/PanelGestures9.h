#pragma once

// The panel's mouse: knobs, buttons and toggles, cables dragged from jack to
// jack, touch plates with pressure and sliding, drone keys, the joystick, the
// keyboard display and its encoder, the cartridge and MIDI-learn menus.
// Every write goes through the view's edit helpers (change gestures, undo).

#include "engine/PatchBay9.h"
#include "ui/panel/PanelState9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace nv
{

class PanelView9;
struct PanelCtl9;

class PanelGestures9
{
public:
    explicit PanelGestures9 (PanelView9& view);

    void mouseDown (const juce::MouseEvent&);
    void mouseDrag (const juce::MouseEvent&);
    void mouseUp (const juce::MouseEvent&);
    void mouseDoubleClick (const juce::MouseEvent&);
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    void mouseMove (const juce::MouseEvent&);
    void mouseExit (const juce::MouseEvent&);

    // Writes a control's plain value through its parameter; nothing without one.
    void setParam (const PanelCtl9& ctl, float value);
    // A button press: the octave buttons step kb_octave, the others latch.
    void pressButton (const PanelCtl9& ctl);
    // A toggle click: three positions by where it is clicked, two flip.
    void cycleToggle (const PanelCtl9& ctl, juce::Point<float> mouse);
    // One notch of the keyboard encoder, +1 or -1.
    void stepMenu (int direction);
    // The MIDI-learn menu of a parameter id, and what its items do.
    void learnMenu (const juce::String& id);
    void learnMenuResult (const juce::String& id, int result);
    // The cartridge slot's menu, and what its items do.
    void cartridgeMenu();
    void cartridgeMenuResult (int result);

    // The keyboard's step of control `index`, direction +1 or -1 (fine with
    // Shift): a knob moves as far as one wheel notch turns it, and a run of
    // steps on one knob is one gesture as a wheel burst is; a latching button
    // goes on (+1) or off (-1), a toggle moves one position, each a step of
    // its own.
    void nudge (int index, int direction, bool fine);
    // The keyboard's press of control `index` (Return, Space): a button as a
    // click presses it, a toggle to its next position (round), the encoder
    // to the display's next page.
    void press (int index);

    // Called every tick: ends a wheel burst's gesture after a pause.
    void tick();
    // Ends whatever the current press holds open (teardown, hiding).
    void cancel();
    // A cable drag that ends without a drop (teardown, hiding, a rebuild): a
    // lifted cable goes back where it was, unless its input has been patched
    // since; a new cable is forgotten. No undo step.
    void abandonCableDrag();

    // The panel's state: the gestures change it, the painter reads it.
    PanelState9& state() { return st; }
    const PanelState9& state() const { return st; }

    int wheelIdleTicks = 0;  // ticks since the last wheel event of a burst
    float wheelAccum = 0.0f; // smooth-scroll delta not yet turned into steps
    int wheelCtl = PanelState9::kNone; // the control a wheel burst turns (index of the model's controls)

private:
    PanelView9& view;
    PanelState9 st;
    std::vector<Cable9> cablesBeforeDrag; // the list a cable drag started from (for undo)
    std::optional<Cable9> liftedCable;    // the cable the current drag lifted, if any

    void setJoystick (juce::Point<float> mouse);
    float platePressure (int plate, juce::Point<float> mouse) const;
    void startCable (int jack, juce::Point<float> mouse);
    void dropCable (juce::Point<float> mouse);
    void wheelSteps (const PanelCtl9& ctl, int steps, float delta);
    // Opens the gesture a burst of wheel notches (or arrow keys) on control `index` turns.
    void startWheelBurst (int index);
    void endWheelBurst();
};

} // namespace nv
