#pragma once

// The two keyboard VCOs and their ADSR envelopes.

#include "engine/ClassicVoice.h"
#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The sub-step functions are defined here so the engine's VCO stage inlines
// them (the call, its spilled arguments and the sync test of VCO A, whose sync
// input is a constant 0, go away); the arithmetic is the same either way.

namespace vco9detail
{
inline uint32_t floatBits (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace vco9detail

inline float Vco9::process (int octave, int wave, float tune, float voct, float fmIn, float fmAmount, float shape, float sync,
                     float rate)
{
    float e = tune - 0.5f + voct;
    if (e != e)
        e = 0.0f; // a NaN pitch would reach fastExp2's integer conversion

    // Linear FM: the factor can reach zero (standstill) and go negative
    // (the phase runs backwards).
    const float fmFactor = 1.0f + 0.4f * fmIn * fmAmount;
    const int oct = std::clamp (octave, 0, 7);
    const uint32_t pitchBits = vco9detail::floatBits (e), fmBits = vco9detail::floatBits (fmFactor), rateBits = vco9detail::floatBits (rate);
    if (! incKnown || oct != incOctave || pitchBits != incPitchBits || fmBits != incFmBits || rateBits != incRateBits)
    {
        incKnown = true;
        incOctave = oct;
        incPitchBits = pitchBits;
        incFmBits = fmBits;
        incRateBits = rateBits;
        if (! expKnown || pitchBits != expPitchBits)
        {
            expKnown = true;
            expPitchBits = pitchBits;
            expValue = fastExp2 (e);
        }
        float f = fmFactor * expValue * kOctBase[oct];
        const float limit = 0.45f * rate;
        f = std::isfinite (f) ? clampf (f, -limit, limit) : 0.0f;
        freq = f;
        inc = (double) f / (double) rate;
    }
    const float r = (float) std::fabs (inc);

    if (sync > 0.0f && ! syncHigh)
        phase = 0.0;
    syncHigh = sync > 0.0f;

    const float u = (float) phase;
    float y = 0.0f;
    switch (std::clamp (wave, 0, 5))
    {
        case sine:
            y = std::sin (2.0f * kPi * u);
            break;
        case triangle:
            y = u < 0.5f ? 4.0f * u - 1.0f : 3.0f - 4.0f * u;
            break;
        case sawtooth:
            y = 2.0f * u - 1.0f - stepCorrection9 (u, r);
            break;
        case pulse:
        {
            const float w = clampf (shape, 0.03f, 0.97f);
            float v = u - w;
            if (v < 0.0f)
                v += 1.0f;
            y = (u < w ? 1.0f : -1.0f) + stepCorrection9 (u, r) - stepCorrection9 (v, r);
            break;
        }
        case slopeTriangle:
        {
            const float w = clampf (shape, 0.02f, 0.98f);
            y = u < w ? 2.0f * u / w - 1.0f : 1.0f - 2.0f * (u - w) / (1.0f - w);
            break;
        }
        default: // sineTriangle
        {
            const float s = std::sin (2.0f * kPi * u);
            const float t = u < 0.25f ? 4.0f * u : (u < 0.75f ? 2.0f - 4.0f * u : 4.0f * u - 4.0f);
            y = s + clampf (shape, 0.0f, 1.0f) * (t - s);
            break;
        }
    }

    phase += inc;
    wrapped = false;
    if (phase >= 1.0)
    {
        phase -= 1.0;
        wrapped = true;
    }
    else if (phase < 0.0)
    {
        phase += 1.0;
        // A tiny negative phase plus 1 can round to exactly 1: keep it below 1.
        if (phase >= 1.0)
            phase = 0.0;
    }

    out = y;
    return y;
}

inline float Adsr9::step (float gate, bool loop, float sustainLevel)
{
    const bool gateOn = gate > 1.0f;
    if (gateOn && ! gateHigh)
        stage = attack; // a rise restarts the attack from the current level
    else if (! gateOn && gateHigh && ! loop)
        stage = release;
    gateHigh = gateOn;

    if (loop && stage == idle)
        stage = attack;

    switch (stage)
    {
        case attack:
            // Aiming past 1 makes the attack reach the top in finite time.
            level += (1.2f - level) * attackCoef;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decay;
            }
            break;
        case decay:
        {
            const float target = loop ? 0.0f : sustainLevel;
            level += (target - level) * decayCoef;
            if (loop && level < 0.01f)
                stage = attack;
            else if (! loop && std::fabs (level - sustainLevel) < 1.0e-4f)
                stage = sustain;
            break;
        }
        case sustain:
            level += (sustainLevel - level) * 0.001f; // follows the SUSTAIN knob smoothly
            break;
        case release:
            level -= level * releaseCoef;
            if (level < 1.0e-6f)
            {
                level = 0.0f;
                stage = idle;
            }
            break;
        default:
            break;
    }
    return level;
}

} // namespace nv
