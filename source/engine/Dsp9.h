#pragma once

// Numeric helpers shared by every engine module.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace nv
{

constexpr float kPi = 3.14159265358979323846f;
constexpr double kPiD = 3.14159265358979323846;

inline float clampf (float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// 2^x to about 2e-7 relative error: the integer part goes straight into the
// float exponent, the fraction through a fifth-order polynomial.
inline float fastExp2 (float x)
{
    if (x != x)
        return x; // NaN stays NaN (and never reaches the integer conversion)
    x = clampf (x, -126.0f, 126.0f);
    // floor without a library call: truncate, then step down for negatives.
    int32_t i = (int32_t) x;
    i -= (float) i > x ? 1 : 0;
    const float f = x - (float) i;
    const int32_t bits = (i + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    const float p = ((((0.00189439f * f + 0.00894063f) * f + 0.05587644f) * f + 0.24013177f) * f + 0.6931568f) * f
                    + 0.99999976f;
    return scale * p;
}

// tanh by a [7/6] Pade approximant, clamped where it reaches +-1.
inline float fastTanh (float x)
{
    x = clampf (x, -4.97f, 4.97f);
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x6 = x4 * x2;
    return x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
}

inline uint32_t xorshift32 (uint32_t& s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Noise in [-1, 1): the new state read as a signed integer.
inline float bipolarNoise (uint32_t& s)
{
    return (float) (int32_t) xorshift32 (s) * (1.0f / 2147483648.0f);
}

// Noise in [0, 1).
inline float unipolarNoise (uint32_t& s)
{
    return (float) (xorshift32 (s) >> 8) * (1.0f / 16777216.0f);
}

// A triangle morphing into a square: phase in [0, 1), morph already clamped
// to 0..1 by the caller.
inline float triSquareClamped (float phase, float morph01)
{
    const float tri = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
    const float square = phase < 0.5f ? 1.0f : 0.0f;
    return tri + morph01 * (square - tri);
}

// The same for any morph: clamped here.
inline float triSquare (float phase, float morph)
{
    return triSquareClamped (phase, clampf (morph, 0.0f, 1.0f));
}

// The output's soft limit: below 0.85 a sample passes unchanged, above it
// bends smoothly towards, and never past, +-1.
inline float softLimit9 (float y)
{
    const float a = std::fabs (y);
    if (a < 0.85f)
        return y;
    const float bent = 0.85f + 0.15f * fastTanh ((a - 0.85f) / 0.15f);
    return y < 0.0f ? -bent : bent;
}

// One-pole DC blocker: y = R * y1 + (x - x1).
struct DcBlocker9
{
    float x1 = 0.0f, y1 = 0.0f;
    float coef = 0.0f; // R = e^(-2 pi fc / rate)

    void reset (float cutoffHz, float rate)
    {
        x1 = y1 = 0.0f;
        coef = (float) std::exp (-2.0 * kPiD * cutoffHz / rate);
    }

    float process (float x)
    {
        const float y = coef * y1 + (x - x1);
        x1 = x;
        y1 = y;
        return y;
    }
};

} // namespace nv
