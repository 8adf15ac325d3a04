#include "engine/Filter9.h"

#include "engine/Dsp9.h"
#include "engine/Lanes9.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace nv
{

namespace
{
using F = lanes::Float4; // lane 0 the left filter, lane 1 the right one
using I = lanes::Int4;

// clampf lane by lane. The SSE min and max, with their operands in this
// order, give exactly x < lo ? lo : (x > hi ? hi : x), a NaN included
// (minps returns its second operand unless the first is smaller): two
// instructions where a compare-and-select clamp takes six, and the clamps
// sit on the filter's loop-carried chain.
[[gnu::always_inline]] inline F clampLanes (const F& x, float lo, float hi)
{
#if defined(__SSE__)
    const F upper = (F) _mm_min_ps ((__m128) (F {} + hi), (__m128) x); // hi < x ? hi : x
    return (F) _mm_max_ps ((__m128) (F {} + lo), (__m128) upper);       // lo > upper ? lo : upper
#else
    F v = x;
    lanes::clamp<F, I> (v, lo, hi);
    return v;
#endif
}

// fastTanh (Dsp9.h) lane by lane, the same operations in the same order.
[[gnu::always_inline]] inline F tanhLanes (const F& x)
{
    const F v = clampLanes (x, -4.97f, 4.97f);
    const F v2 = v * v;
    const F v4 = v2 * v2;
    const F v6 = v4 * v2;
    return v * (v6 + 378.0f * v4 + 17325.0f * v2 + 135135.0f) / (28.0f * v6 + 3150.0f * v4 + 62370.0f * v2 + 135135.0f);
}

// Lane 0 or 1 of a mask set.
[[gnu::always_inline]] inline bool eitherSide (const I& mask)
{
#if defined(__SSE__)
    return (_mm_movemask_ps ((__m128) mask) & 3) != 0;
#else
    return (mask[0] | mask[1]) != 0;
#endif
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

static_assert (std::is_standard_layout_v<Filter9>, "offsetof below");
static_assert (sizeof (Filter9::Side) == 2 * sizeof (float), "a side is its two states");
static_assert (offsetof (Filter9, right) == offsetof (Filter9, left) + sizeof (Filter9::Side),
               "step() reads both sides' states as one vector");

void Filter9::updateCoefs (const float (&exponents)[2], float resR, const FilterControls9& c, float osRate)
{
    // fastExp2Pair and the cutoff limits on both lanes at once (a moving CV
    // brings us here every sub-step): a NaN exponent counts as 0, the floor
    // steps the truncation down where it went up (exact: |v| <= 126).
    F v = { exponents[0], exponents[1], 0.0f, 0.0f };
    lanes::select<F, I> (v == v, v, F {}, v);
    lanes::clamp<F, I> (v, -126.0f, 126.0f);
    I i = __builtin_convertvector (v, I);
    i += (I) (__builtin_convertvector (i, F) > v);
    const F f = v - __builtin_convertvector (i, F);
    const F scale = (F) ((i + 127) << 23)
                    * (((((0.00189439f * f + 0.00894063f) * f + 0.05587644f) * f + 0.24013177f) * f + 0.6931568f) * f
                       + 0.99999976f);
    const F detune = { 1.0f, 1.0f + 0.03f * c.mismatch, 1.0f, 1.0f }; // x * 1 is x: the left lane as it was
    F cutoff = 20.0f * scale * detune;
    lanes::clamp<F, I> (cutoff, 15.0f, 0.42f * osRate);
    cutoffL = cutoff[0];
    cutoffR = cutoff[1];

    const float piOverRate = kPi / osRate;
    dampingL = 2.0f - 1.97f * clampf (c.resL, 0.0f, 1.0f);
    dampingR = 2.0f - 1.97f * clampf (resR * (1.0f - 0.04f * c.mismatch), 0.0f, 1.0f);

    // tanPade on both sides at once.
    const F w = { cutoffL * piOverRate, cutoffR * piOverRate, 0.0f, 0.0f };
    const F w2 = w * w;
    const F w4 = w2 * w2;
    const F w6 = w4 * w2;
    const F g = w * (135135.0f - 17325.0f * w2 + 378.0f * w4 - w6) / (135135.0f - 62370.0f * w2 + 3150.0f * w4 - 28.0f * w6);
    const F k = { dampingL, dampingR, 2.0f, 2.0f };

    const F kg = k + g;
    lanes::store (coefKG, kg);
    lanes::store (coefDen, 1.0f + g * kg);
    lanes::store (coefG16, 1.6f * g);
    lanes::store (coefBpGain, 0.6f * k + 0.6f);
}

void Filter9::step (float inL, float inR, float cvL, float cvR, const FilterControls9& c, float osRate, float& outL,
                    float& outR)
{
    // Controls that are bit for bit the last ones need no new working out.
    if (! controlsSet || std::memcmp (&c, &controls, sizeof c) != 0 || std::memcmp (&osRate, &controlRate, sizeof osRate) != 0)
        setControls (c, osRate);
    process (inL, inR, cvL, cvR, outL, outR);
}

void Filter9::setControls (const FilterControls9& c, float osRate)
{
    controls = c;
    controlRate = osRate;
    controlsSet = true;
    const bool linked = c.link > 0.5f;
    const float freqR = linked ? c.freqL : c.freqR;
    controlResR = linked ? c.resL : c.resR;
    const bool bandPassL = c.bandPassL > 0.5f;
    const bool bandPassR = linked ? bandPassL : c.bandPassR > 0.5f;

    // 20 Hz .. 20 kHz from the knob (2^9.965784 = 1000); MOD sets the CV
    // depth in octaves per volt.
    lanes::store (baseExponent, F { 9.965784f * c.freqL, 9.965784f * freqR, 0.0f, 0.0f });
    lanes::store (modDepth, F { c.modL, c.modR, 0.0f, 0.0f });
    const I mask = { bandPassL ? -1 : 0, bandPassR ? -1 : 0, 0, 0 };
    std::memcpy (bandPassMask, &mask, sizeof mask);
    driveGain = 1.0f + 24.0f * c.gain;
    uint32_t distBits;
    std::memcpy (&distBits, &c.dist, sizeof distBits);
    distortionOff = distBits == 0 && std::isfinite (driveGain);

    // The coefficients' inputs that hold still with the controls; a change
    // in any of them makes the next sub-step compute afresh.
    const float keyValues[4] = { c.mismatch, osRate, c.resL, controlResR };
    uint32_t newKey[4];
    std::memcpy (newKey, keyValues, sizeof newKey);
    if (std::memcmp (newKey, coefKey + 2, sizeof newKey) != 0)
    {
        std::memcpy (coefKey + 2, newKey, sizeof newKey);
        coefValid = false;
    }
}

void Filter9::process (float inL, float inR, float cvL, float cvR, float& outL, float& outR)
{
    begin (inL, inR, cvL, cvR);
    finish (outL, outR);
}

void Filter9::begin (float inL, float inR, float cvL, float cvR)
{
    F base, depth;
    lanes::load (baseExponent, base);
    lanes::load (modDepth, depth);
    const F exponentLanes = base + depth * F { cvL, cvR, 0.0f, 0.0f };
    const float exponents[2] = { exponentLanes[0], exponentLanes[1] };

    // Without CV the coefficients (two divisions and an exponential) stay
    // what they were.
    uint32_t newKey[2];
    std::memcpy (newKey, exponents, sizeof newKey);
    if (! coefValid || std::memcmp (newKey, coefKey, sizeof newKey) != 0)
    {
        std::memcpy (coefKey, newKey, sizeof newKey);
        coefValid = true;
        updateCoefs (exponents, controlResR, controls, controlRate);
    }

    // Both sides run as two lanes of one vector: the same operations as
    // Side::process and distort, side by side. The integrator states are the
    // loop-carried chain from one sub-step to the next, so everything that
    // does not depend on them (coefficients, the reset test's outcome, the
    // distortion) stays off it.
    F kg, den, g16;
    lanes::load (coefKG, kg);
    lanes::load (coefDen, den);
    lanes::load (coefG16, g16);
    F state; // left s1, left s2, right s1, right s2
    std::memcpy (&state, &left, sizeof state);
    const F s1v = lanes::shuffle<0, 2, 4, 4> (state, F {}); // lanes 2 and 3 zero, as the inputs'
    const F s2v = lanes::shuffle<1, 3, 4, 4> (state, F {});

    const F x = { inL, inR, 0.0f, 0.0f };
    const F hp = (x - kg * s1v - s2v) / den;
    const F e1 = g16 * tanhLanes (0.625f * hp);
    const F bp = s1v + e1;
    lanes::store (halfBp, bp);
    lanes::store (halfS1, bp + e1);
    lanes::store (halfS2, s2v);
}

void Filter9::finish (float& outL, float& outR)
{
    F g16, bpGain, bp, newS1, s2v;
    lanes::load (coefG16, g16);
    lanes::load (coefBpGain, bpGain);
    lanes::load (halfBp, bp);
    lanes::load (halfS1, newS1);
    lanes::load (halfS2, s2v);
    const F e2 = g16 * tanhLanes (0.625f * bp);
    const F lp = s2v + e2;
    F newS2 = lp + e2;

    I bandPass;
    std::memcpy (&bandPass, bandPassMask, sizeof bandPass);
    F y;
    lanes::select<F, I> (bandPass, bpGain * bp, lp, y);

    // A state that is no longer finite (x - x is 0 only for finite x) resets
    // both integrators of its side, and that side outputs 0. It (almost)
    // never happens: a branch the processor predicts, so the next sub-step
    // need not wait for the test.
    const I broken = ! ((newS1 - newS1 == 0.0f) & (newS2 - newS2 == 0.0f));
    if (__builtin_expect (eitherSide (broken), false))
    {
        lanes::select<F, I> (broken, F {}, y, y);
        lanes::select<F, I> (broken, F {}, newS1, newS1);
        lanes::select<F, I> (broken, F {}, newS2, newS2);
    }
    const F newState = lanes::shuffle<0, 4, 1, 5> (newS1, newS2);
    std::memcpy (static_cast<void*> (&left), &newState, sizeof newState);

    // DIST at 0 with a finite drive: the clipper's output d is finite for
    // the finite y the integrators leave, so y + 0 (0.9 d - y) is y, or +0
    // where y is a zero of either sign; y + 0 (-y) gives the same bits
    // without the clipper (and the same NaN for an infinite y).
    if (distortionOff)
    {
        const F out = y + 0.0f * -y;
        outL = out[0];
        outR = out[1];
        return;
    }

    // The distortion: the negative half clips earlier and lower.
    const F u = driveGain * y;
    const I positive = u > 0.0f;
    F clipIn, d;
    lanes::select<F, I> (positive, u, 1.25f * u, clipIn);
    const F clipped = tanhLanes (clipIn);
    lanes::select<F, I> (positive, clipped, 0.8f * clipped, d);
    const F out = y + controls.dist * (0.9f * d - y);
    outL = out[0];
    outR = out[1];
}

} // namespace nv
