#pragma once

// What the panel's pointer and clock have done: the cables as they hang, the
// cable being dragged, the control pressed, hovered or held, the plate and
// drone key held, the keyboard display's page and the blinks taken at the
// last tick. The gestures own it and change it; the painter reads it through
// a const reference. Controls are named by their index in the model's list
// (kNone for none), so a rebuilt list never leaves a dangling reference.

#include "processor/CableLook9.h"
#include "ui/panel/PanelRope9.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace nv
{

// One cable as shown: its jacks, colour and hanging rope, and the path drawn
// for it, made again only when the rope's points moved.
struct PanelCableView9 : PanelRope9
{
    int from = -1, to = -1; // output and input jack indices
    juce::String colour;

    // PanelRope9::path() of the rope as it hangs now, kept until a point moves.
    const juce::Path& shape() const;

private:
    mutable juce::Path cachedShape;
    mutable std::array<juce::Point<float>, kPoints> shapePts{}; // the points cachedShape was made from
    mutable bool shapeMade = false;
};

struct PanelState9
{
    static constexpr int kNone = -1;

    std::vector<PanelCableView9> cables;
    CableLook9 look; // the cable look the cables hang and are drawn with

    // The cable being dragged.
    bool dragging = false;
    int dragFrom = -1;          // jack of the end that stays plugged
    juce::Point<float> dragPos; // the dragged end
    juce::String dragColour;
    PanelCableView9 dragRope; // point 0 at dragFrom
    int dropTarget = -1;      // jack that would take the dragged cable
    int colourCount = 0;      // cables started so far

    // Controls, by index in the model's list.
    int active = kNone;  // the control the current press started on
    int hover = kNone;   // the control under the pointer
    int pressed = kNone; // the momentary button held down
    int learnShown = kNone; // the control whose waiting mark was last painted
    int focused = kNone;    // the control the keyboard steps (drawn with a ring)

    juce::Point<float> lastMouse;
    float dragAccum = 0.0f; // screen px accumulated on a stepped knob
    float encAccum = 0.0f;  // screen px accumulated on the encoder
    float encAngle = 0.0f;  // the encoder's drawn angle, degrees
    bool encTurned = false, knobDragged = false, joyDragging = false;
    int wheelBubble = 0;    // ticks left to show the value bubble after a wheel turn
    int flipped = kNone;    // the toggle last flipped by a click
    int flipBubble = 0;     // ticks left to show its value
    int heldPlate = -1;     // plate held by the pointer
    int heldKey = -1;       // drone key 1..6 held by the pointer
    int kbPage = 0;         // keyboard display page 0..16
    int keyPlates = 0;      // plates held from the computer keyboard, bit i = plate i
    int keyDroneKeys = 0;   // drone keys held from the computer keyboard, bit k - 1 = key k

    bool pendingRelease[12]{}; // plate releases the full queue refused, retried every tick
    bool shLatch[7]{};         // sample-and-hold blinks taken at the last tick, by drone
    bool clipLatch = false;    // preamp clip taken at the last tick

    // Forgets every control reference (the model's list is about to be rebuilt).
    void forgetControls() { active = hover = pressed = learnShown = flipped = focused = kNone; }
};

} // namespace nv
