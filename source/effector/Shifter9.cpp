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
    buffer[(size_t) writeIndex] = input;
    if (++writeIndex >= ringSize.n)
        writeIndex = 0;

    if (! stepValid || bitsOf (ratio) != stepRatioBits || bitsOf (window) != stepWindowBits)
    {
        stepRatioBits = bitsOf (ratio);
        stepWindowBits = bitsOf (window);
        stepSize = (1.0f - ratio) / window;
        stepValid = true;
    }

    // A negative step wraps upwards.
    phase = wrapUnit (phase + stepSize);
    const float phase2 = wrapUnit (phase + 0.5f);

    // The write came first, so a delay of 1 is the sample just written. Both
    // interpolation indices wrap into the buffer. The reads come before the
    // sin calls: only the two taps stay live across them.
    const float t1 = readRing9 (buffer.data(), ringSize, writeIndex, phase * window + 4.0f);
    const float t2 = readRing9 (buffer.data(), ringSize, writeIndex, phase2 * window + 4.0f);

    if (! gainValid || bitsOf (phase) != gainPhaseBits)
    {
        gainPhaseBits = bitsOf (phase);
        gain1 = std::sin (kPi * phase);
        gain2 = std::sin (kPi * phase2);
        gainValid = true;
    }

    return gain1 * t1 + gain2 * t2;
}

} // namespace nv
