#include "engine/Filter9.h"

#include "engine/Dsp9.h"
#include "engine/Lanes9.h"

#include <cmath>

namespace nv
{

namespace
{
// fastExp2 on two lanes at once (the left and right cutoffs): the same
// polynomial as fastExp2, written so the compiler can pair the lanes.
inline void fastExp2Pair (const float (&x)[2], float (&result)[2])
{
    for (int lane = 0; lane < 2; ++lane)
    {
        const float v = x[lane] == x[lane] ? clampf (x[lane], -126.0f, 126.0f) : 0.0f; // NaN -> 2^0
        const float truncated = (float) (int32_t) v;
        const float fl = truncated > v ? truncated - 1.0f : truncated; // floor, without a library call
        const float f = v - fl;
        const int32_t bits = ((int32_t) fl + 127) << 23;
        float scale;
        std::memcpy (&scale, &bits, sizeof scale);
        result[lane] = scale
                       * (((((0.00189439f * f + 0.00894063f) * f + 0.05587644f) * f + 0.24013177f) * f + 0.6931568f) * f
                          + 0.99999976f);
    }
}
} // namespace

float Filter9::tanPade (float w)
{
    const float w2 = w * w;
    const float w4 = w2 * w2;
    const float w6 = w4 * w2;
    return w * (135135.0f - 17325.0f * w2 + 378.0f * w4 - w6) / (135135.0f - 62370.0f * w2 + 3150.0f * w4 - 28.0f * w6);
}

float Filter9::distort (float y, float gainKnob, float distKnob)
{
    const float u = (1.0f + 24.0f * gainKnob) * y;
    // The negative half clips earlier and lower.
    const float d = u > 0.0f ? fastTanh (u) : 0.8f * fastTanh (1.25f * u);
    return y + distKnob * (0.9f * d - y);
}

float Filter9::Side::process (float x, float g, float k, bool bandPass)
{
    const float hp = (x - (k + g) * s1 - s2) / (1.0f + g * (k + g));
    // 1.6 * 0.625 = 1: a plain trapezoidal integrator for small signals,
    // saturating for large ones.
    const float e1 = 1.6f * g * fastTanh (0.625f * hp);
    const float bp = s1 + e1;
    s1 = bp + e1;
    const float e2 = 1.6f * g * fastTanh (0.625f * bp);
    const float lp = s2 + e2;
    s2 = lp + e2;

    if (! std::isfinite (s1) || ! std::isfinite (s2))
    {
        s1 = s2 = 0.0f;
        return 0.0f;
    }
    return bandPass ? (0.6f * k + 0.6f) * bp : lp;
}

void Filter9::step (float inL, float inR, float cvL, float cvR, const FilterControls9& c, float osRate, float& outL,
                    float& outR)
{
    using F = lanes::Float4; // lane 0 the left filter, lane 1 the right one
    using I = lanes::Int4;

    const bool linked = c.link > 0.5f;
    const float freqR = linked ? c.freqL : c.freqR;
    const float resR = linked ? c.resL : c.resR;
    const bool bandPassL = c.bandPassL > 0.5f;
    const bool bandPassR = linked ? bandPassL : c.bandPassR > 0.5f;

    // 20 Hz .. 20 kHz from the knob (2^9.965784 = 1000); MOD sets the CV
    // depth in octaves per volt.
    const float exponents[2] = { 9.965784f * c.freqL + c.modL * cvL, 9.965784f * freqR + c.modR * cvR };
    float scale[2];
    fastExp2Pair (exponents, scale);

    const float maxCutoff = 0.42f * osRate;
    cutoffL = clampf (20.0f * scale[0], 15.0f, maxCutoff);
    cutoffR = clampf (20.0f * scale[1] * (1.0f + 0.03f * c.mismatch), 15.0f, maxCutoff);

    const float piOverRate = kPi / osRate;
    dampingL = 2.0f - 1.97f * clampf (c.resL, 0.0f, 1.0f);
    dampingR = 2.0f - 1.97f * clampf (resR * (1.0f - 0.04f * c.mismatch), 0.0f, 1.0f);

    // From here on both sides run as two lanes of one vector: the same
    // operations as tanPade, Side::process and distort, side by side.
    const F w = { cutoffL * piOverRate, cutoffR * piOverRate, 0.0f, 0.0f };
    const F w2 = w * w;
    const F w4 = w2 * w2;
    const F w6 = w4 * w2;
    const F g = w * (135135.0f - 17325.0f * w2 + 378.0f * w4 - w6) / (135135.0f - 62370.0f * w2 + 3150.0f * w4 - 28.0f * w6);

    const F x = { inL, inR, 0.0f, 0.0f };
    const F k = { dampingL, dampingR, 2.0f, 2.0f };
    const F s1 = { left.s1, right.s1, 0.0f, 0.0f };
    const F s2 = { left.s2, right.s2, 0.0f, 0.0f };

    const F hp = (x - (k + g) * s1 - s2) / (1.0f + g * (k + g));
    F t1;
    lanes::fastTanh<F, I> (0.625f * hp, t1);
    const F e1 = 1.6f * g * t1;
    const F bp = s1 + e1;
    F newS1 = bp + e1;
    F t2;
    lanes::fastTanh<F, I> (0.625f * bp, t2);
    const F e2 = 1.6f * g * t2;
    const F lp = s2 + e2;
    F newS2 = lp + e2;

    // A state that is no longer finite (x - x is 0 only for finite x) resets
    // both integrators of its side, and that side outputs 0.
    const I broken = ! ((newS1 - newS1 == 0.0f) & (newS2 - newS2 == 0.0f));
    const I bandPass = { bandPassL ? -1 : 0, bandPassR ? -1 : 0, 0, 0 };
    F y;
    lanes::select<F, I> (bandPass, (0.6f * k + 0.6f) * bp, lp, y);
    lanes::select<F, I> (broken, F {}, y, y);
    lanes::select<F, I> (broken, F {}, newS1, newS1);
    lanes::select<F, I> (broken, F {}, newS2, newS2);
    left.s1 = newS1[0];
    right.s1 = newS1[1];
    left.s2 = newS2[0];
    right.s2 = newS2[1];

    // The distortion: the negative half clips earlier and lower.
    const F u = (1.0f + 24.0f * c.gain) * y;
    const I positive = u > 0.0f;
    F clipIn, clipped, d;
    lanes::select<F, I> (positive, u, 1.25f * u, clipIn);
    lanes::fastTanh<F, I> (clipIn, clipped);
    lanes::select<F, I> (positive, clipped, 0.8f * clipped, d);
    const F out = y + c.dist * (0.9f * d - y);
    outL = out[0];
    outR = out[1];
}

} // namespace nv
