#pragma once

// A classic drone voice: five sawtooth relaxation oscillators, a light-sensitive
// orb and an attack/release envelope (drones 1, 2, 4 and 5).

#include <cstdint>

namespace nv
{

struct ClassicVoice
{
    // Frequency bounds of the five tune knobs, Hz: knob 0 gives kLo, knob 1 kHi.
    static constexpr float kLo[5] = { 16.35f, 61.74f, 146.83f, 329.63f, 783.99f };
    static constexpr float kHi[5] = { 98.0f, 196.0f, 493.88f, 1046.5f, 2349.3f };

    float envState = 0.0f;   // envelope level 0..1
    float lightState = 0.0f; // orb light 0..1
    float led = 0.0f;        // red LED level 0..1.5

    void updateBlock() {}
    float process (float gate, float cv, float ambient, float shadow);
};

} // namespace nv
