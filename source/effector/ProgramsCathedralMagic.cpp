// Cathedral (shimmer and octave reverbs) and Magic (pitch-shifted and reverse
// delays).

#include "effector/EffectEngine9.h"

#include "engine/Dsp9.h"

namespace nv
{

float EffectEngine9::cathedral (int32_t prog, float in, float p, float y, float z)
{
    if (prog == 0)
    {
        // Shimmer: the reverb feeds back through an octave up (x) and an
        // octave down (y).
        const float r = verb.process (in + feedback, 0.9f, 0.5f + 0.42f * z, 0.35f);
        const float u = shifter1.process (r, 2.0f);
        const float d = shifter2.process (r, 0.5f);
        feedback = fastTanh ((u * p + d * y) * 0.32f);
        return 1.3f * r;
    }
    if (prog == 1)
    {
        // Each repeat climbs an octave; z brings in the reverb.
        const float a = delayLine.read (ms (900.0f * y + 40.0f));
        const float u = shifter1.process (a, 2.0f);
        delayLine.write (fastTanh (p * u * 0.95f) + in);
        const float r = verb.process (a, 0.8f, 0.7f, 0.4f);
        return r * z + a;
    }
    // Delay into a large reverb.
    const float a = delayLine.read (ms (700.0f * y + 20.0f));
    delayLine.write (p * a * 0.9f + in);
    const float r = verb.process (0.5f * in + 0.5f * a, 1.0f, 0.6f + 0.39f * z, 0.3f);
    return 0.6f * a + 1.2f * r;
}

float EffectEngine9::magic (int32_t prog, float in, float p, float y, float z)
{
    if (prog == 1)
    {
        // Reverse grains, pitch-shifted on their way back into the recording.
        // Knobs: the grain's length and the shift ratio.
        if (knobsChanged)
        {
            knob[0] = (0.9f * y + 0.08f) * sampleRate;
            knob[1] = pitchRatio (z);
        }
        grainLine.write (in + feedback);
        const float gr = grainStep (knob[0], false, 0.0f);
        const float u = shifter1.process (gr, knob[1]);
        feedback = fastTanh (p * u * 0.85f);
        return gr;
    }

    // Pitch-shifted feedback delay; program 3 smears the shifted repeats
    // through four all-passes. Knobs: the shift ratio and the delay.
    if (knobsChanged)
    {
        knob[0] = pitchRatio (z);
        knob[1] = ms (950.0f * y + 30.0f);
    }
    const float a = delayLine.read (knob[1]);
    float u = shifter1.process (a, knob[0]);
    if (prog == 2)
        for (float& s : magicAllpass)
            u = allpassStep (u, 0.7f, s);
    delayLine.write (fastTanh (p * u * 0.97f) + in);
    // The repeats only: the shift is heard from the second repeat on.
    return a;
}

} // namespace nv
