#pragma once

// A patch cable hanging as a rope: 22 points integrated with Verlet steps
// under gravity, pinned at both plug tops, resisting stretch but not
// compression. A cable that has stopped moving sleeps.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace nv
{

struct PanelRope9
{
    static constexpr int kPoints = 22;
    static constexpr float kSleepEnergy = 0.02f; // below this the rope is at rest, px^2 per step
    static constexpr float kGravity = 2400.0f;   // px / s^2, downwards
    static constexpr float kDamping = 0.965f;    // velocity kept per step
    static constexpr int kRelaxRounds = 24;

    std::array<juce::Point<float>, kPoints> pts;  // from the first plug's top to the second's
    std::array<juce::Point<float>, kPoints> prev; // positions before the last step
    float slack = 100.0f;                         // rest length, view pixels
    float energy = 1.0f;                          // motion of the last step: sum of squared moves, px^2

    // The rest length of a cable plugged between plug tops a and b. `hang`
    // scales what the rope has beyond the straight line: 0 taut, 1 the usual
    // hang (|b - a| * 1.12 + 26), 2 twice as much to spare.
    static float restSlack (juce::Point<float> a, juce::Point<float> b, float hang = 1.0f);

    // Lays the rope from a to b as a straight line plus a parabola sagging by
    // 0.18 * slack at the middle, not moving (prev = pts), energy 1.
    void layOut (juce::Point<float> a, juce::Point<float> b, float slack);

    // One simulation step of dt seconds with the ends pinned at a and b.
    void step (juce::Point<float> a, juce::Point<float> b, float dt);

    bool asleep() const { return energy < kSleepEnergy; }

    // Point order reversed (the rope seen from its other end).
    void reverse();

    // The drawn path: quadratic segments through the midpoints.
    juce::Path path() const;

    // What a repaint of the rope must cover: its bounds grown by 16 px left,
    // right and below and 56 px above (the plug heads).
    juce::Rectangle<float> dirtyBounds() const;
};

} // namespace nv
