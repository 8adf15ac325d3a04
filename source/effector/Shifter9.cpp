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

float Shifter9::process (float input, float ratio)
{
    float* const ring = buffer.data();
    int32_t w = writeIndex;
    ring[w] = input;
    if (++w >= ringSize.n)
        w = 0;
    writeIndex = w;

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

} // namespace nv
