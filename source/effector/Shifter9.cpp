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

[[gnu::always_inline]] inline void Shifter9::advance (float input, float ratio)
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
    phase2 = wrapUnit (phase + 0.5f);
}

[[gnu::always_inline]] inline void Shifter9::updateGains()
{
    if (! gainValid || bitsOf (phase) != gainPhaseBits)
    {
        gainPhaseBits = bitsOf (phase);
        gain1 = std::sin (kPi * phase);
        gain2 = std::sin (kPi * phase2);
        gainValid = true;
    }
}

float Shifter9::process (float input, float ratio)
{
    advance (input, ratio);
    updateGains();

    // The write came first, so a delay of 1 is the sample just written. Both
    // interpolation indices wrap into the buffer.
    const float t1 = readRing9 (buffer.data(), ringSize, writeIndex, phase * window + 4.0f);
    const float t2 = readRing9 (buffer.data(), ringSize, writeIndex, phase2 * window + 4.0f);

    return gain1 * t1 + gain2 * t2;
}

void Shifter9::processTwo (Shifter9& first, Shifter9& second, float input, float ratio1, float ratio2, float& out1,
                           float& out2)
{
    using lanes::Float4;
    using lanes::Int4;
    // The four sin calls come together, before the lane work: little is
    // live across them.
    first.advance (input, ratio1);
    second.advance (input, ratio2);
    first.updateGains();
    second.updateGains();

    // Lanes: first's two taps, then second's.
    const Float4 phases = { first.phase, first.phase2, second.phase, second.phase2 };
    const Float4 windows = { first.window, first.window, second.window, second.window };
    RingLanes9 rings;
    rings.length = Float4 { first.ringSize.length, first.ringSize.length, second.ringSize.length,
                            second.ringSize.length };
    rings.maxDelay = Float4 { first.ringSize.maxDelay, first.ringSize.maxDelay, second.ringSize.maxDelay,
                              second.ringSize.maxDelay };
    rings.n = Int4 { first.ringSize.n, first.ringSize.n, second.ringSize.n, second.ringSize.n };
    const Int4 writeIndex = { first.writeIndex, first.writeIndex, second.writeIndex, second.writeIndex };

    Int4 i, j;
    Float4 f;
    ringPositions9 (rings, writeIndex, phases * windows + 4.0f, i, j, f);
    const float* a = first.buffer.data();
    const float* b = second.buffer.data();
    const Float4 lo = { a[i[0]], a[i[1]], b[i[2]], b[i[3]] };
    const Float4 hi = { a[j[0]], a[j[1]], b[j[2]], b[j[3]] };
    const Float4 t = lo + f * (hi - lo);

    out1 = first.gain1 * t[0] + first.gain2 * t[1];
    out2 = second.gain1 * t[2] + second.gain2 * t[3];
}

} // namespace nv
