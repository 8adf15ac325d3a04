// Syntex-1 (the input turned into a filtered square with a sub-octave) and
// Digital (sample-rate and bit reduction).

#include "effector/EffectEngine9.h"

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>

namespace nv
{

float EffectEngine9::syntex (int32_t prog, float in, float p, float y, float z)
{
    const float sq = half (in); // silence counts as negative: -0.5
    const float dn = shifter1.process (sq, 0.5f);
    const float sub = half (dn);

    float f;
    if (prog == 0)
    {
        const float m = step (phaseA, 7.0f * p + 0.2f);
        f = 200.0f * fastExp2 (1.5f * m + 2.0f); // 283 .. 2263 Hz
    }
    else if (prog == 1)
        f = 1200.0f;
    else
    {
        follow (envA, in, 0.02f, 0.0006f);
        f = 80.0f * fastExp2 (6.0f * p + 3.0f * y * envA);
    }

    // Knobs: the damping, and program 2's fixed gain.
    if (knobsChanged)
    {
        knob[0] = 1.0f / std::max (8.0f * y + 0.7f, 0.3f);
        knob[1] = filterGain (1200.0f);
    }
    float l = svfStep (sq, prog == 1 ? knob[1] : filterGain (f), knob[0], svf[0], svf[1]).lp;

    if (prog == 1)
    {
        // Chop: half level on the LFO's negative half.
        const float m = step (phaseA, 10.0f * p + 0.3f);
        l = m > 0.0f ? l * 1.0f : l * 0.5f;
    }

    // The input's level gates the synthetic square.
    envB += (std::fabs (in) - envB) * 0.002f;
    return clampf (8.0f * envB, 0.0f, 1.0f) * (0.6f * l + 0.5f * z * sub);
}

float EffectEngine9::digital (int32_t prog, float in, float p, float y, float z)
{
    // Knobs: the rate before modulation, program 1's filter gain and hold period.
    if (knobsChanged)
    {
        knob[0] = 400.0f * std::pow (60.0f, 1.0f - p); // 24000 Hz at p = 0, 400 Hz at p = 1
        knob[1] = filterGain (200.0f * std::pow (80.0f, y));
        knobPeriod = (int32_t) (sampleRate / std::max (100.0f, knob[0]));
    }
    float rate = knob[0];
    if (prog == 1)
    {
        const float m = step (phaseA, 8.0f * y + 0.1f);
        rate = rate * (m * 0.8f * z + 1.0f);
    }
    else if (prog == 2)
    {
        envA += (std::fabs (in) - envA) * 0.01f;
        rate = rate * (1.0f - 0.9f * y * clampf (5.0f * envA, 0.0f, 1.0f));
    }

    // (100 first: a non-finite rate falls back to 100 Hz.)
    int32_t period = prog == 0 ? knobPeriod : (int32_t) (sampleRate / std::max (100.0f, rate));
    if (period < 2)
        period = 1;

    if (++holdCounter >= period)
    {
        holdCounter = 0;
        const float gain = prog == 1 ? 1.0f : 1.0f + 6.0f * z;
        heldSample = roundAway (fastTanh (gain * in) * 24.0f) / 24.0f; // steps of 1/24
    }

    if (prog == 0)
        return svfStep (heldSample, knob[1], 1.25f, svf[0], svf[1]).lp;
    return heldSample;
}

} // namespace nv
