#pragma once

// The two keyboard VCOs and their ADSR envelopes.

namespace nv
{

struct Vco9
{
    // One sub-step at `rate` Hz; returns the audio sample (about +-1).
    float process (int octave, int wave, float tune, float voct, float fmIn, float fmAmount, float shape, float sync,
                   float rate);
};

struct Adsr9
{
    float level = 0.0f; // 0..1

    // Refreshes the coefficients whose knob changed since the last call.
    void coefs (float attack, float decay, float release, float rate);
};

} // namespace nv
