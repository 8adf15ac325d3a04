#pragma once

// A noise drone voice: square modulator, tone oscillator, white noise and a
// sample and hold (drones 3 and 6).

namespace nv
{

struct EmberVoice
{
    float envState = 0.0f; // envelope level 0..1
    float noise = 0.0f;    // latest white-noise sample, -1..1
    float modOut = 0.0f;   // square modulator, 0 or 12 V
    float shOut = 0.0f;    // sample-and-hold value, -5..5 V
    bool sampled = false;  // set on the sub-step a sample was taken

    void updateBlock() {}
    float process (float gate, float fm, float shIn, float shClock);
};

} // namespace nv
