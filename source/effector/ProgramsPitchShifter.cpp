// Pitch Shifter: sub-octave square, octaver, two-voice harmonizer.

#include "effector/EffectEngine9.h"

#include "engine/Dsp9.h"

#include <algorithm>

namespace nv
{

float EffectEngine9::pitchShifter (int32_t prog, float in, float p, float y, float z)
{
    if (prog == 2)
    {
        // Whole semitones, -12..12, for each voice: knob 0 and 1 hold the ratios.
        if (knobsChanged)
        {
            const float semi1 = roundAway ((p - 0.5f) * 24.0f);
            const float semi2 = roundAway ((y - 0.5f) * 24.0f);
            knob[0] = fastExp2 (semi1 / 12.0f);
            knob[1] = fastExp2 (semi2 / 12.0f);
        }
        const float s1 = shifter1.process (in, knob[0]);
        const float s2 = shifter2.process (in, knob[1]);
        return (1.0f - z) * in + (s1 + s2) * z * 0.8f;
    }

    const float dn = shifter1.process (in, 0.5f);
    const float up = shifter2.process (in, 2.0f);
    if (prog == 1)
        return in * z + (1.4f * p * dn + y * up);

    // A square following the octave-down signal's sign, low-passed at 300 Hz
    // (clamped only from above); knob 0 holds its gain.
    if (knobsChanged)
    {
        const float f = std::min (300.0f, 0.45f * sampleRate);
        knob[0] = tanApprox (kPi * f / sampleRate);
    }
    const float q = half (dn);
    const float s = 0.4f * svfStep (q, knob[0], 0.8333333f, svf[0], svf[1]).lp;
    return in * z + (p * s * 1.4f + up * y);
}

} // namespace nv
