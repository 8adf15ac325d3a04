#pragma once

// The two keyboard VCOs and their ADSR envelopes.

#include <cstdint>
#include <limits>

namespace nv
{

// A band-limited VCO: six wave modes, octave switch, tune, 1 V/oct, linear
// through-zero FM, pulse width / shape and hard sync.
struct Vco9
{
    // Base frequency of each octave-switch position (LO, 64' .. 1'), Hz.
    static constexpr float kOctBase[8] = { 2.044f, 16.35f, 32.70f, 65.41f, 130.81f, 261.63f, 523.25f, 1046.5f };

    enum Wave : int32_t
    {
        sine,
        triangle,
        sawtooth,
        pulse,
        slopeTriangle, // variable-slope triangle, slope set by shape
        sineTriangle,  // sine morphing into a triangle by shape
    };

    float out = 0.0f;      // last output sample, about +-1
    bool wrapped = false;  // the phase wrapped past 1 on the last step
    double phase = 0.0;    // 0..1; double, or the LO octave drifts at 4x by float rounding
    bool syncHigh = false; // the sync input was above 0 V on the last step
    float freq = 0.0f;     // last step's signed frequency after the limit, Hz

    // The phase step, kept while the pitch inputs hold still (bit for bit):
    // an unmodulated VCO computes it once.
    bool incKnown = false;
    int32_t incOctave = 0;
    uint32_t incPitchBits = 0, incFmBits = 0, incRateBits = 0; // e, FM factor and rate it belongs to
    double inc = 0.0;                                          // phase step per sub-step
    // 2^e, kept while e holds still: under audio-rate FM only the FM factor
    // moves, and the product below is formed in the same order either way.
    bool expKnown = false;
    uint32_t expPitchBits = 0; // e it belongs to
    float expValue = 1.0f;     // fastExp2 (e)

    // One sub-step at `rate` Hz (the engine's osRate). tune 0..1 spans half an
    // octave either way; voct in volts; fmIn in volts times fmAmount 0..1;
    // shape 0..1; sync in volts (a rise above 0 V restarts the cycle).
    float process (int octave, int wave, float tune, float voct, float fmIn, float fmAmount, float shape, float sync,
                   float rate);
};

// An ADSR envelope with loop. Levels 0..1; the engine scales them to 0..8 V.
struct Adsr9
{
    enum Stage : int32_t
    {
        idle,
        attack,
        decay,
        sustain,
        release,
    };

    int32_t stage = idle;
    float level = 0.0f;    // 0..1
    bool gateHigh = false; // the gate was above 1 V on the last step

    // One-pole coefficients per sub-step.
    float attackCoef = 0.0f, decayCoef = 0.0f, releaseCoef = 0.0f;
    // The knob values and rate the coefficients were computed from. NaN
    // never compares equal, so the first call computes all three.
    float lastAttack = std::numeric_limits<float>::quiet_NaN();
    float lastDecay = std::numeric_limits<float>::quiet_NaN();
    float lastRelease = std::numeric_limits<float>::quiet_NaN();
    float lastRate = 0.0f;

    // Refreshes the coefficients whose knob changed since the last call, and
    // all three when the rate changed (an oversampling or sample-rate change
    // would otherwise leave every envelope running at the old speed).
    // Knobs 0..1, rate in Hz.
    void coefs (float attackKnob, float decayKnob, float releaseKnob, float rate);

    // One sub-step: gate in volts (on above 1 V), loop switch, sustain level
    // 0..1. Call coefs() first. Returns the new level.
    float step (float gate, bool loop, float sustainLevel);
};

} // namespace nv
