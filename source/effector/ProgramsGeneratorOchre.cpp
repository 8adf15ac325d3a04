// Generator (tones gated by the input's level) and Ochre (reverse grains).

#include "effector/EffectEngine9.h"

#include "engine/Dsp9.h"

#include <cmath>

namespace nv
{

float EffectEngine9::generator (int32_t prog, float in, float p, float y, float z)
{
    follow (envB, in, 0.01f, 0.0003f);
    const float gate = clampf (6.0f * envB, 0.0f, 1.0f);

    float o;
    if (prog == 0)
    {
        // FM: carrier 40..5120 Hz (x), modulator 40..5120 Hz (y), index 3 * z.
        // Knobs: the modulator's rate and the carrier's.
        if (knobsChanged)
        {
            knob[0] = 40.0f * fastExp2 (7.0f * y);
            knob[1] = 40.0f * fastExp2 (7.0f * p);
        }
        const float mod = step (phaseD, knob[0]);
        o = step (phaseC, knob[1] * (1.0f + 3.0f * z * mod));
    }
    else if (prog == 1)
    {
        // Saw swept up (z > 0.5) or down (z < 0.5) by up to 2 octaves per cycle.
        // Knobs: the sweep's phase step, 6 y and the sweep's depth.
        if (knobsChanged)
        {
            knob[0] = (12.0f * p + 0.1f) / sampleRate;
            knob[1] = 6.0f * y;
            knob[2] = (z - 0.5f) * 4.0f;
        }
        phaseB += knob[0];
        if (phaseB >= 1.0f)
            phaseB -= 1.0f;
        const float f = 60.0f * fastExp2 (knob[1] + knob[2] * phaseB);
        phaseC += f / sampleRate;
        if (phaseC >= 1.0f)
            phaseC -= 1.0f;
        o = 2.0f * phaseC - 1.0f;
    }
    else
    {
        // Noise and saw through a filter: low-pass up to z = 0.5, high-pass above.
        xorshift32 (rngState);
        const float nz = (float) (int32_t) rngState * (1.0f / 2147483648.0f);
        // Knobs: the saw's phase step and the filter's gain.
        if (knobsChanged)
        {
            knob[0] = 50.0f * fastExp2 (5.0f * y) / sampleRate;
            knob[1] = filterGain (100.0f * std::pow (60.0f, p));
        }
        phaseC += knob[0];
        if (phaseC >= 1.0f)
            phaseC -= 1.0f;
        const float xin = 0.5f * nz + 0.5f * (2.0f * phaseC - 1.0f);
        const SvfOut s = svfStep (xin, knob[1], 0.25f, svf[0], svf[1]);
        o = z > 0.5f ? s.hp : s.lp;
    }
    return gate * o * 0.7f;
}

float EffectEngine9::ochre (int32_t prog, float in, float p, float y, float z)
{
    const float seconds = prog == 0 ? 1.6f * p + 0.3f : (prog == 1 ? 0.4f * p + 0.05f : 1.8f * p + 0.1f);
    const float g = sampleRate * seconds;

    grainLine.write (in + feedback);

    // Programs 1 and 2 play a grain only while a trigger's countdown runs;
    // louder input does not retrigger it, nor does it restart the grain cycle.
    const bool triggered = prog == 0 || prog == 1;
    if (triggered)
    {
        if (gateCountdown > 0)
            --gateCountdown;
        else if (std::fabs (in) > 0.5f * z * z + 0.02f)
        {
            gateCountdown = (int32_t) g;
            if (gateCountdown > 0)
                --gateCountdown;
        }
    }

    float gr = grainStep (g, !triggered, z);
    if (triggered && gateCountdown <= 0)
        gr = 0.0f;

    feedback = fastTanh (0.9f * y * gr);
    return gr;
}

} // namespace nv
