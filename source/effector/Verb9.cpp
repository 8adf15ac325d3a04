#include "effector/Verb9.h"

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>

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
    {
        lines[i]->resize (std::max (16, (int32_t) (1.6f * lineLength[i]) + 64));
        lineRings.set (i, lines[i]->ringSize);
    }

    std::fill (std::begin (damp), std::end (damp), 0.0f);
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
    const float m = std::sin (2.0f * kPi * lfoPhase);

    const float c = 0.45f + 0.55f * size;
    const float gfb = 0.55f + 0.44f * clampf (decay, 0.0f, 1.0f);
    const float kd = 1.0f - (0.15f + 0.8f * damping);

    // The four lines are four lanes, each lane the scalar operations of its
    // line. All four reads come before any write.
    using lanes::Float4;
    using lanes::Int4;
    DelayLine9* const lines[4] = { &line1, &line2, &line3, &line4 };
    Float4 delay;
    lanes::load (lineLength, delay);
    delay *= c;
    delay[0] += 6.0f * m; // the LFO moves line 1 only
    const Int4 writeIndex = { line1.writeIndex, line2.writeIndex, line3.writeIndex, line4.writeIndex };
    Int4 i, j;
    Float4 f;
    ringPositions9 (lineRings, writeIndex, delay, i, j, f);
    Float4 lo, hi;
    for (int k = 0; k < 4; ++k)
    {
        lo[k] = lines[k]->buffer[(size_t) i[k]];
        hi[k] = lines[k]->buffer[(size_t) j[k]];
    }
    const Float4 o = lo + f * (hi - lo);
    const float o1 = o[0], o2 = o[1], o3 = o[2], o4 = o[3];

    float a = diffuse (diffuser1, diffuserTap[0], input);
    a = diffuse (diffuser2, diffuserTap[1], a);
    a = diffuse (diffuser3, diffuserTap[2], a);

    // Householder reflection: each line gets its own output minus half the sum.
    const float s = (o1 + o2 + o3 + o4) * 0.5f;
    Float4 state;
    lanes::load (damp, state);
    state += ((o - s) * gfb - state) * kd;
    lanes::store (damp, state);
    const Float4 fed = state + a;
    for (int k = 0; k < 4; ++k)
        lines[k]->write (fed[k]);

    return (o1 - o2 + o3 - o4) * 0.5f;
}

} // namespace nv
