// Infinity (long reverb, overdriven pitch delay, tuned comb) and String
// Ringer (ring modulators).

#include "effector/EffectEngine9.h"

#include "engine/Dsp9.h"

#include <algorithm>

namespace nv
{

float EffectEngine9::infinity (int32_t prog, float in, float p, float y, float z)
{
    if (prog == 0)
    {
        // Modulated pre-delay (no feedback) into a long reverb.
        // Knobs: the LFO's phase step and the pre-delay.
        if (knobsChanged)
        {
            knob[0] = (2.0f * y + 0.2f) / sampleRate;
            knob[1] = ms (400.0f * p + 5.0f);
        }
        const float m = stepBy (phaseA, knob[0]);
        const float t = (0.05f * y * m + 1.0f) * knob[1];
        const float v = delayLine.read (t);
        delayLine.write (in);
        const float r = verb.process (v, 1.0f, 0.75f + 0.245f * z, 0.2f);
        return 1.5f * r;
    }
    if (prog == 1)
    {
        // The input sits inside the saturation; the loop gain reaches 1.68
        // before it, so high x sustains by itself.
        // Knobs: the delay and the shift ratio.
        if (knobsChanged)
        {
            knob[0] = ms (900.0f * y + 15.0f);
            knob[1] = pitchRatio (z);
        }
        const float a = delayLine.read (knob[0]);
        const float u = shifter1.process (a, knob[1]);
        delayLine.write (fastTanh (((0.9f * p + 0.3f) * u + in) * 1.4f));
        return a;
    }
    // Comb tuned to 40..2560 Hz; y reads a quarter to all of the period.
    // Knob 0: the delay.
    if (knobsChanged)
    {
        const float period = std::max (sampleRate / (40.0f * fastExp2 (6.0f * z)), 2.0f);
        knob[0] = (0.75f * y + 0.25f) * period;
    }
    const float a = delayLine.read (knob[0]);
    delayLine.write (fastTanh ((0.39f * p + 0.6f) * a) + in);
    return a;
}

float EffectEngine9::stringRinger (int32_t prog, float in, float p, float y, float z)
{
    if (prog == 0)
    {
        // Ring modulator (50..3200 Hz) into a comb tuned to 60..1920 Hz, with
        // a square an octave below the input.
        // Knobs: the ring's phase step and the comb's delay.
        if (knobsChanged)
        {
            knob[0] = 50.0f * fastExp2 (6.0f * p) / sampleRate;
            knob[1] = sampleRate / (60.0f * fastExp2 (5.0f * p));
        }
        const float ring = stepBy (phaseD, knob[0]);
        const float v = delayLine.read (knob[1]);
        delayLine.write (0.9f * v * y + ring * in);
        const float dn = shifter1.process (in, 0.5f);
        return z * half (dn) * 0.3f + v;
    }
    if (prog == 1)
    {
        // Carrier 30..3840 Hz wobbling by +-30 %.
        // Knobs: the carrier and the wobble's phase step.
        if (knobsChanged)
        {
            knob[0] = 30.0f * fastExp2 (7.0f * p);
            knob[1] = (6.0f * y + 0.1f) / sampleRate;
        }
        const float m = stepBy (phaseA, knob[1]);
        const float c = step (phaseD, knob[0] * (1.0f + 0.3f * m));
        const float v = c * in;
        const float r = verb.process (v, 0.6f, 0.5f, 0.5f);
        return v + r * z;
    }
    // Carrier gliding between random steps.
    phaseB += (20.0f * y + 0.2f) / sampleRate;
    if (phaseB >= 1.0f)
    {
        phaseB -= 1.0f;
        heldRandom = nextRandom();
    }
    const float target = 50.0f * fastExp2 (heldRandom * 6.0f * z + 2.0f * p);
    glide += (target - glide) * (0.02f * p + 0.0005f);
    const float c = step (phaseD, glide);
    return c * in;
}

} // namespace nv
