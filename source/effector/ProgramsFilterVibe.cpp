// Filter (auto-wah, band-limit, double notch) and Vibe (phaser, flangers).

#include "effector/EffectEngine9.h"

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>

namespace nv
{

float EffectEngine9::filter (int32_t prog, float in, float p, float y, float z)
{
    if (prog == 0)
    {
        // Auto-wah: the envelope opens the band-pass by up to 6 octaves * y.
        follow (envA, in, 0.01f, 0.0008f);
        const float f = 200.0f * fastExp2 (2.0f * p + clampf (4.0f * envA, 0.0f, 1.0f) * 6.0f * y);
        const float bp = svfStep (in, filterGain (f), 0.2f, svf[0], svf[1]).bp;
        const float r = verb.process (bp, 0.6f, 0.5f, 0.5f);
        return 1.6f * bp + r * z;
    }
    if (prog == 1)
    {
        // High-pass into low-pass, sharing one resonance. Knobs: the two
        // gains and the damping.
        if (knobsChanged)
        {
            const float fA = 20.0f * std::pow (400.0f, p);
            const float fB = 200.0f * std::pow (100.0f, y);
            knob[0] = filterGain (fA);
            knob[1] = filterGain (fB);
            knob[2] = 1.0f / std::max (6.0f * z + 0.6f, 0.3f);
        }
        const float h = svfStep (in, knob[0], knob[2], svf[0], svf[1]).hp;
        return svfStep (h, knob[1], knob[2], svf[2], svf[3]).lp;
    }
    // Two notches in series. Knobs: the two gains and the damping.
    if (knobsChanged)
    {
        const float fA = 60.0f * std::pow (200.0f, p);
        const float fB = 60.0f * std::pow (200.0f, y);
        knob[0] = filterGain (fA);
        knob[1] = filterGain (fB);
        knob[2] = 1.0f / std::max (4.0f * z + 0.4f, 0.3f);
    }
    const float na = svfStep (in, knob[0], knob[2], svf[0], svf[1]).notch();
    return svfStep (na, knob[1], knob[2], svf[2], svf[3]).notch();
}

float EffectEngine9::vibe (int32_t prog, float in, float p, float y, float z)
{
    if (prog == 0)
    {
        // Six-stage phaser; the coefficient sweeps 0.2 .. 0.2 + 0.75 * p.
        const float m = step (phaseA, 4.0f * y + 0.05f);
        const float a = (0.5f * m + 0.5f) * 0.75f * p + 0.2f;
        float o = 0.6f * feedback + in;
        for (float& s : allpass)
            o = allpassStep (o, a, s);
        feedback = o;
        const float c = (o + in) * 0.5f;
        const float r = verb.process (c, 0.6f, 0.5f, 0.5f);
        return c + r * z;
    }

    // Flangers: program 2 sweeps by x with a fixed half feedback; program 3
    // sweeps by z with feedback up to 0.95 * x and no reverb.
    modLine.write (in + feedback);
    const float m = step (phaseA, 3.0f * y + 0.05f);
    const float depth = prog == 1 ? p : z;
    const float v = modLine.read ((0.5f * m + 0.5f) * (0.0045f * sampleRate * depth) + 0.0004f * sampleRate);
    feedback = prog == 1 ? 0.5f * v : 0.95f * p * v;
    const float c = (v + in) * 0.5f;
    if (prog == 2)
        return c;
    const float r = verb.process (c, 0.6f, 0.5f, 0.5f);
    return c + r * z;
}

} // namespace nv
