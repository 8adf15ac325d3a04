#include "effector/Shifter9.h"

#include "effector/DelayLine9.h"
#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nv
{

namespace
{
uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

// v - floor(v), with the floor known in the common cases: the phase moves by
// less than a window per sample, so v lies in [-1, 2) and the wrap is one
// predictable compare instead of a floor on the phase's dependency chain.
// Subtracting -1 and adding 1 round alike; zero (of either sign) and
// anything out of range take the floor, which turns -0 into +0 as before.
float wrapUnit (float v)
{
    if (v > 0.0f && v < 1.0f)
        return v;
    if (v >= -1.0f && v < 0.0f)
        return v + 1.0f;
    if (v >= 1.0f && v < 2.0f)
        return v - 1.0f;
    return v - std::floor (v);
}

// wrapUnit() for v = phase + 0.5 with the phase in [0, 1] or NaN: v lies in
// [0.5, 1.5], where wrapUnit() keeps v below 1 and subtracts 1 from the
// rest; a NaN passes through with its bits as the floor path would give.
float wrapHalfAbove (float v)
{
    return v >= 1.0f ? v - 1.0f : v;
}
} // namespace

void Shifter9::prepare (float sampleRate)
{
    buffer.assign ((size_t) std::max (16, (int32_t) (0.2f * sampleRate)), 0.0f);
    ringSize = RingSize9 ((int32_t) buffer.size());
    writeIndex = 0;
    window = 0.045f * sampleRate;
    stepValid = false;
    gainValid = false;
}

void Shifter9::updateStep (float ratio)
{
    if (! stepValid || bitsOf (ratio) != stepRatioBits || bitsOf (window) != stepWindowBits)
    {
        stepRatioBits = bitsOf (ratio);
        stepWindowBits = bitsOf (window);
        stepSize = (1.0f - ratio) / window;
        // A phase in [0, 1] puts phase * window + 4 in [4, window + 4]
        // (rounding is monotonic), inside the ring's [1, n - 2] when this
        // holds: the taps then need no clamp.
        tapsFit = window >= 0.0f && window + 4.0f <= ringSize.maxDelay;
        stepValid = true;
    }
}

float Shifter9::process (float input, float ratio)
{
    float* const ring = buffer.data();
    int32_t w = writeIndex;
    ring[w] = input;
    if (++w >= ringSize.n)
        w = 0;
    writeIndex = w;

    updateStep (ratio);

    // A negative step wraps upwards.
    const float ph = wrapUnit (phase + stepSize);
    phase = ph;
    const float phase2 = wrapHalfAbove (ph + 0.5f);

    // The write came first, so a delay of 1 is the sample just written. Both
    // interpolation indices wrap into the buffer. The reads come before the
    // sin calls: only the two taps stay live across them. wrapUnit() returns
    // [0, 1] or NaN (the NaN carries into phase2), so one check covers both
    // taps.
    const float d1 = ph * window + 4.0f;
    const float d2 = phase2 * window + 4.0f;
    float t1, t2;
    if (tapsFit && ph == ph)
    {
        t1 = readRingInRange9 (ring, ringSize, w, d1);
        t2 = readRingInRange9 (ring, ringSize, w, d2);
    }
    else
    {
        t1 = readRing9 (ring, ringSize, w, d1);
        t2 = readRing9 (ring, ringSize, w, d2);
    }

    if (! gainValid || bitsOf (ph) != gainPhaseBits)
    {
        gainPhaseBits = bitsOf (ph);
        gain1 = std::sin (kPi * ph);
        gain2 = std::sin (kPi * phase2);
        gainValid = true;
    }

    return gain1 * t1 + gain2 * t2;
}

void Shifter9::processBlock (const float* in, float* out, int n, float ratio)
{
    updateStep (ratio);
    // Sample j reads at least 4 - 2 slots behind its own write (the taps'
    // delays are at least 4, rounding and the interpolation's second slot
    // take up to 2), so never a later sample's slot, and at most window + 6
    // behind, short of the block's last write by the ring's spare length.
    // A finite phase and step keep every phase in [0, 1], so no tap needs the
    // clamp (which could reach the next sample's slot).
    const bool ahead = tapsFit && window + 6.0f + (float) n < ringSize.length && n <= kMaxBlock
                       && std::isfinite (phase) && std::isfinite (stepSize);
    if (! ahead)
    {
        for (int j = 0; j < n; ++j)
            out[j] = process (in[j], ratio);
        return;
    }

    float* const ring = buffer.data();
    const int32_t size = ringSize.n;
    int32_t writes[kMaxBlock]; // the write index after each sample's write
    int32_t w = writeIndex;
    for (int j = 0; j < n; ++j)
    {
        ring[w] = in[j];
        if (++w >= size)
            w = 0;
        writes[j] = w;
    }
    writeIndex = w;

    float phases[kMaxBlock], phases2[kMaxBlock];
    float ph = phase;
    for (int j = 0; j < n; ++j)
    {
        ph = wrapUnit (ph + stepSize);
        phases[j] = ph;
        phases2[j] = wrapHalfAbove (ph + 0.5f);
    }
    phase = ph;

    float gains1[kMaxBlock], gains2[kMaxBlock];
    uint32_t lastBits = gainPhaseBits;
    bool valid = gainValid;
    float g1 = gain1, g2 = gain2;
    for (int j = 0; j < n; ++j)
    {
        const uint32_t b = bitsOf (phases[j]);
        if (! valid || b != lastBits)
        {
            lastBits = b;
            g1 = std::sin (kPi * phases[j]);
            g2 = std::sin (kPi * phases2[j]);
            valid = true;
        }
        gains1[j] = g1;
        gains2[j] = g2;
    }
    gainPhaseBits = lastBits;
    gainValid = valid;
    gain1 = g1;
    gain2 = g2;

    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        lanes::Float4 ph4, ph24, g1v, g2v, t1, t2;
        lanes::Int4 w4;
        std::memcpy (&ph4, phases + j, sizeof ph4);
        std::memcpy (&ph24, phases2 + j, sizeof ph24);
        std::memcpy (&w4, writes + j, sizeof w4);
        readRingInRange4 (ring, ringSize, w4, ph4 * window + 4.0f, t1);
        readRingInRange4 (ring, ringSize, w4, ph24 * window + 4.0f, t2);
        std::memcpy (&g1v, gains1 + j, sizeof g1v);
        std::memcpy (&g2v, gains2 + j, sizeof g2v);
        const lanes::Float4 y = g1v * t1 + g2v * t2;
        std::memcpy (out + j, &y, sizeof y);
    }
    for (; j < n; ++j)
    {
        const float d1 = phases[j] * window + 4.0f;
        const float d2 = phases2[j] * window + 4.0f;
        const float t1 = readRingInRange9 (ring, ringSize, writes[j], d1);
        const float t2 = readRingInRange9 (ring, ringSize, writes[j], d2);
        out[j] = gains1[j] * t1 + gains2[j] * t2;
    }
}

} // namespace nv
