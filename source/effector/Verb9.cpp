#include "effector/Verb9.h"

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nv
{

namespace
{
constexpr float kDiffuserGain = 0.6f;

// Read first, then write: the diffuser's delay is measured from the slot this
// sample fills.
[[gnu::always_inline]] inline float diffuse (DelayLine9& line, const DelayLine9::FixedTap& tap, float x)
{
    const float v = line.readFixed (tap);
    const float w = x + kDiffuserGain * v;
    line.write (w);
    return v - kDiffuserGain * w;
}
} // namespace

void Verb9::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    const float r = sampleRate / 48000.0f;
    lfoStep = 0.7f / sampleRate;

    diffuserLength[0] = 142.0f * r;
    diffuserLength[1] = 379.0f * r;
    diffuserLength[2] = 277.0f * r;
    lineLength[0] = 1557.0f * r * 2.2f;
    lineLength[1] = 1617.0f * r * 2.2f;
    lineLength[2] = 1491.0f * r * 2.2f;
    lineLength[3] = 1422.0f * r * 2.2f;

    DelayLine9* diffusers[3] = { &diffuser1, &diffuser2, &diffuser3 };
    for (int i = 0; i < 3; ++i)
    {
        const int32_t whole = (int32_t) diffuserLength[i];
        diffusers[i]->resize (whole < 13 ? 16 : whole + 4);
        diffuserTap[i] = diffusers[i]->fixedTap (diffuserLength[i]);
    }

    // Room for the longest delay plus the line-1 modulation.
    DelayLine9* lines[4] = { &line1, &line2, &line3, &line4 };
    for (int i = 0; i < 4; ++i)
        lines[i]->resize (std::max (16, (int32_t) (1.6f * lineLength[i]) + 64));

    std::fill (std::begin (damp), std::end (damp), 0.0f);
    rangeKnown = false;
}

void Verb9::clear()
{
    for (DelayLine9* line : { &diffuser1, &diffuser2, &diffuser3, &line1, &line2, &line3, &line4 })
        line->clear();
    std::fill (std::begin (damp), std::end (damp), 0.0f);
}

float Verb9::process (float input, float size, float decay, float damping)
{
    // The LFO's sin call comes first, with nothing else live across it; the
    // diffusers' chain is independent of the lines' reads and joins at the
    // writes.
    lfoPhase += lfoStep;
    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;
    const float argument = 2.0f * kPi * lfoPhase;
    float m;
    uint32_t argumentBits;
    std::memcpy (&argumentBits, &argument, sizeof argumentBits);
    if (sharedSine != nullptr && sharedSine->valid && sharedSine->argumentBits == argumentBits)
        m = sharedSine->value;
    else
    {
        m = std::sin (argument);
        if (sharedSine != nullptr)
            *sharedSine = LfoSine { argumentBits, m, true };
    }

    const float c = 0.45f + 0.55f * size;
    const float gfb = 0.55f + 0.44f * clampf (decay, 0.0f, 1.0f);
    const float kd = 1.0f - (0.15f + 0.8f * damping);

    // All four reads come before any write. Where every delay lies in its
    // ring's [1, n - 2] the reads' clamps would leave it alone: checked once
    // per size (the LFO moves line 1 by 6 m with |m| <= 1, and rounding is
    // monotonic, so the extremes bound it).
    uint32_t sizeBits;
    std::memcpy (&sizeBits, &size, sizeof sizeBits);
    if (! rangeKnown || sizeBits != rangeSizeBits)
    {
        rangeKnown = true;
        rangeSizeBits = sizeBits;
        const float base1 = lineLength[0] * c;
        const DelayLine9* lines[4] = { &line1, &line2, &line3, &line4 };
        const float low[4] = { base1 - 6.0f, lineLength[1] * c, lineLength[2] * c, lineLength[3] * c };
        const float high[4] = { base1 + 6.0f, low[1], low[2], low[3] };
        linesInRange = true;
        for (int i = 0; i < 4; ++i)
            linesInRange = linesInRange && low[i] >= 1.0f && high[i] <= lines[i]->ringSize.maxDelay;
    }
    float o1, o2, o3, o4;
    if (linesInRange)
    {
        o1 = line1.readInRange (lineLength[0] * c + 6.0f * m);
        o2 = line2.readInRange (lineLength[1] * c);
        o3 = line3.readInRange (lineLength[2] * c);
        o4 = line4.readInRange (lineLength[3] * c);
    }
    else
    {
        o1 = line1.read (lineLength[0] * c + 6.0f * m);
        o2 = line2.read (lineLength[1] * c);
        o3 = line3.read (lineLength[2] * c);
        o4 = line4.read (lineLength[3] * c);
    }

    float a = diffuse (diffuser1, diffuserTap[0], input);
    a = diffuse (diffuser2, diffuserTap[1], a);
    a = diffuse (diffuser3, diffuserTap[2], a);

    // Householder reflection: each line gets its own output minus half the sum.
    const float s = (o1 + o2 + o3 + o4) * 0.5f;
    damp[0] += ((o1 - s) * gfb - damp[0]) * kd;
    line1.write (damp[0] + a);
    damp[1] += ((o2 - s) * gfb - damp[1]) * kd;
    line2.write (damp[1] + a);
    damp[2] += ((o3 - s) * gfb - damp[2]) * kd;
    line3.write (damp[2] + a);
    damp[3] += ((o4 - s) * gfb - damp[3]) * kd;
    line4.write (damp[3] + a);

    return (o1 - o2 + o3 - o4) * 0.5f;
}

} // namespace nv
