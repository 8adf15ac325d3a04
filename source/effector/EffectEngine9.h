#pragma once

// One side of the dual effector: 13 cartridges of 3 programs each.

namespace nv
{

struct EffectEngine9
{
    int cartridge = 0;
    int program = 0;
    float xRatio = 1.0f;  // scales the X control (right side: the mismatch detune)
    float outCoef = 1.0f; // output low-pass coefficient

    void prepare (float sampleRate, float ratio);
    void reset();
    // One sample: returns the wet output.
    float process (float input, float x, float y, float z);
};

} // namespace nv
