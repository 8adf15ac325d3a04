#include "EngineRig9.h"
#include "engine/Dsp9.h"
#include "engine/Filter9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

using nv::Filter9;
using nv::FilterControls9;

// Steady-state gain of the left filter for a small sine at hz.
double sineGain (FilterControls9 c, float osRate, double hz, float amplitude = 1.0e-3f)
{
    Filter9 f;
    const int settle = (int) osRate, measure = (int) osRate;
    double re = 0.0, im = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double w = 2.0 * M_PI * hz * n / osRate;
        float outL = 0.0f, outR = 0.0f;
        f.step (amplitude * (float) std::sin (w), 0.0f, 0.0f, 0.0f, c, osRate, outL, outR);
        if (n >= settle)
        {
            re += outL * std::sin (w);
            im += outL * std::cos (w);
        }
    }
    return 2.0 * std::hypot (re, im) / measure / amplitude;
}

TEST (Filter, CutoffFromKnobCvAndRate)
{
    struct Case
    {
        float osRate, freq, mod, cv;
        double hz;
    } const cases[] = {
        { 48000.0f, 0.85f, 0.5f, 0.0f, 7096.27 },   // the default
        { 44100.0f, 1.0f, 0.5f, 0.0f, 18522.0 },    // held at 0.42 of the rate
        { 48000.0f, 1.0f, 0.5f, 0.0f, 20000.0 },    // below the 20160 Hz limit
        { 88200.0f, 1.0f, 0.5f, 0.0f, 20000.0 },    // 2x
        { 176400.0f, 1.0f, 0.5f, 0.0f, 20000.0 },   // 4x
        { 48000.0f, 0.0f, 0.5f, 0.0f, 20.0 },
        { 48000.0f, 0.85f, 0.5f, 2.0f, 14192.54 },  // one octave per 2 V at MOD 0.5
        { 48000.0f, 0.5f, 1.0f, -3.0f, 632.456 / 8 },
        { 48000.0f, 0.5f, 0.0f, 10.0f, 632.456 },   // MOD 0 ignores the CV
        { 48000.0f, 0.2f, 1.0f, -15.0f, 15.0 },     // held at 15 Hz
    };
    for (const auto& c : cases)
    {
        FilterControls9 controls;
        controls.freqL = c.freq;
        controls.modL = c.mod;
        Filter9 f;
        float l = 0.0f, r = 0.0f;
        f.step (0.0f, 0.0f, c.cv, 0.0f, controls, c.osRate, l, r);
        EXPECT_NEAR (f.cutoffL, c.hz, c.hz * 2.0e-5) << c.freq << " " << c.cv << " at " << c.osRate;
    }
}

TEST (Filter, LowPassIsHalfGainAtItsCutoffWithoutResonance)
{
    // The trapezoidal filter with damping 2 passes 1/k = 0.5 at the cutoff,
    // exactly at the requested frequency at every rate.
    FilterControls9 c;
    c.resL = 0.0f;
    for (const float osRate : { 48000.0f, 96000.0f, 192000.0f })
    {
        EXPECT_NEAR (sineGain (c, osRate, 7096.27), 0.5, 0.003) << osRate;
        EXPECT_NEAR (sineGain (c, osRate, 200.0), 1.0, 0.003) << osRate;
    }
    c.freqL = 1.0f;
    EXPECT_NEAR (sineGain (c, 44100.0f, 18522.0), 0.5, 0.003);
    EXPECT_LT (sineGain (c, 44100.0f, 20000.0), 0.45);
}

TEST (Filter, BandPassCentreGainFromItsOutputScaling)
{
    // Band-pass output = (0.6 k + 0.6) * bp, and bp peaks at 1/k at the centre:
    // 1.8 / 2 without resonance, 0.618 / 0.03 at full resonance.
    struct Case
    {
        float res;
        double gain;
    } const cases[] = { { 0.0f, 1.8 / 2.0 }, { 1.0f, 0.618 / 0.03 }, { 0.5f, (0.6 * 1.015 + 0.6) / 1.015 } };
    for (const auto& c : cases)
    {
        FilterControls9 controls;
        controls.freqL = 0.5f; // 632.46 Hz
        controls.resL = c.res;
        controls.bandPassL = 1.0f;
        EXPECT_NEAR (sineGain (controls, 96000.0f, 632.456, 1.0e-5f), c.gain, c.gain * 0.005) << c.res;
    }
}

TEST (Filter, FullResonanceStaysBoundedUnderALoudInput)
{
    FilterControls9 c;
    c.resL = 1.0f;
    c.freqL = 0.5f;
    for (const bool bandPass : { false, true })
    {
        c.bandPassL = bandPass ? 1.0f : 0.0f;
        Filter9 f;
        float peak = 0.0f;
        for (int n = 0; n < 96000; ++n)
        {
            const float x = (n / 76) % 2 == 0 ? 1.5f : -1.5f; // a square near the cutoff
            float l = 0.0f, r = 0.0f;
            f.step (x, 0.0f, 0.0f, 0.0f, c, 96000.0f, l, r);
            ASSERT_TRUE (std::isfinite (l));
            peak = std::max (peak, std::fabs (l));
        }
        // Unsaturated, 1.5 * (4 / pi) / 0.03 would reach about 64.
        EXPECT_LT (peak, 12.0f) << bandPass;
        EXPECT_GT (peak, 1.5f) << bandPass;
    }
}

TEST (Filter, NonFiniteStateResetsAndThatStepIsSilent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    FilterControls9 c;
    for (const float bad : { nan, inf, -inf })
    {
        Filter9 f;
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < 100; ++n)
            f.step (0.5f, 0.5f, 0.0f, 0.0f, c, 48000.0f, l, r);
        ASSERT_GT (l, 0.1f);

        // A state that has turned non-finite: that step is silent and the
        // integrators start again from zero.
        f.left.s2 = bad;
        f.step (0.5f, 0.5f, 0.0f, 0.0f, c, 48000.0f, l, r);
        EXPECT_EQ (l, 0.0f) << bad;
        EXPECT_EQ (f.left.s1, 0.0f);
        EXPECT_EQ (f.left.s2, 0.0f);
        EXPECT_GT (r, 0.1f); // the other side carries on

        f.step (0.5f, 0.5f, 0.0f, 0.0f, c, 48000.0f, l, r);
        EXPECT_GT (l, 0.0f); // restarted from silence
        EXPECT_LT (l, 0.2f);

        // A non-finite input never reaches the output.
        for (int n = 0; n < 10; ++n)
        {
            f.step (bad, bad, bad, bad, c, 48000.0f, l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        }
    }
}

// The filter pair written out one side at a time with the plain scalar
// helpers: step() must give exactly these bits, whether its coefficients are
// fresh or reused, on every switch setting and through a reset.
uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

struct PlainFilterPair
{
    Filter9::Side left, right;

    void step (float inL, float inR, float cvL, float cvR, const FilterControls9& c, float osRate, float& outL,
               float& outR)
    {
        const bool linked = c.link > 0.5f;
        const float freqR = linked ? c.freqL : c.freqR;
        const float resR = linked ? c.resL : c.resR;
        const bool bandPassL = c.bandPassL > 0.5f;
        const bool bandPassR = linked ? bandPassL : c.bandPassR > 0.5f;
        const float maxCutoff = 0.42f * osRate;
        const float cutoffL = nv::clampf (20.0f * nv::fastExp2 (9.965784f * c.freqL + c.modL * cvL), 15.0f, maxCutoff);
        const float cutoffR = nv::clampf (20.0f * nv::fastExp2 (9.965784f * freqR + c.modR * cvR) * (1.0f + 0.03f * c.mismatch),
                                          15.0f, maxCutoff);
        const float piOverRate = nv::kPi / osRate;
        const float kL = 2.0f - 1.97f * nv::clampf (c.resL, 0.0f, 1.0f);
        const float kR = 2.0f - 1.97f * nv::clampf (resR * (1.0f - 0.04f * c.mismatch), 0.0f, 1.0f);
        outL = Filter9::distort (left.process (inL, Filter9::tanPade (cutoffL * piOverRate), kL, bandPassL), c.gain, c.dist);
        outR = Filter9::distort (right.process (inR, Filter9::tanPade (cutoffR * piOverRate), kR, bandPassR), c.gain, c.dist);
    }
};

TEST (Filter, PairMatchesThePlainFormBitForBit)
{
    // dist 0 takes the path without the clipper; `silence` feeds zeros after
    // the reset at step 3000, so the reset side outputs exact zeros there.
    struct Case
    {
        float link, bandPassL, bandPassR, cvSlope, osRate, dist;
        bool silence;
    } const cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 96000.0f, 0.4f, false },     // steady coefficients
        { 0.0f, 1.0f, 0.0f, 0.001f, 96000.0f, 0.4f, false },   // moving CV: new coefficients every step
        { 1.0f, 0.0f, 1.0f, 0.0f, 192000.0f, 0.4f, false },    // linked: the left band-pass switch rules
        { 0.0f, 1.0f, 1.0f, 0.0005f, 48000.0f, 0.4f, false },
        { 0.0f, 0.0f, 0.0f, 0.0f, 96000.0f, 0.0f, true },      // no distortion, silence after the reset
        { 0.0f, 1.0f, 1.0f, 0.001f, 48000.0f, 0.0f, true },
    };
    for (const auto& k : cases)
    {
        FilterControls9 c;
        c.freqL = 0.45f;
        c.freqR = 0.6f;
        c.resL = 0.9f;
        c.resR = 0.7f;
        c.modL = 0.8f;
        c.modR = 0.3f;
        c.gain = 0.6f;
        c.dist = k.dist;
        c.mismatch = 0.7f;
        c.link = k.link;
        c.bandPassL = k.bandPassL;
        c.bandPassR = k.bandPassR;
        Filter9 f;
        Filter9 held; // setControls() only when a knob moves, process() per step
        held.setControls (c, k.osRate);
        PlainFilterPair plain;
        uint32_t seed = 7u;
        int zeros = 0; // exact zeros out of the reset side
        for (int n = 0; n < 6000; ++n)
        {
            // Loud bursts drive the clippers; a knob move every 1000 steps.
            float x = ((n / 400) % 2 == 0 ? 2.0f : 0.1f) * nv::bipolarNoise (seed);
            if (k.silence && n >= 3000 && n < 3400)
                x = 0.0f;
            const float cv = k.cvSlope * (float) (n % 3000) - 1.0f;
            if (n % 1000 == 999)
            {
                c.resL = 1.0f - c.resL;
                held.setControls (c, k.osRate);
            }
            if (n == 3000) // a broken state on the left: every form resets it
                f.left.s2 = plain.left.s2 = held.left.s2 = std::numeric_limits<float>::infinity();
            float l = 0.0f, r = 0.0f, pl = 0.0f, pr = 0.0f, hl = 0.0f, hr = 0.0f;
            f.step (x, -0.5f * x, cv, 2.0f * cv, c, k.osRate, l, r);
            held.process (x, -0.5f * x, cv, 2.0f * cv, hl, hr);
            plain.step (x, -0.5f * x, cv, 2.0f * cv, c, k.osRate, pl, pr);
            ASSERT_EQ (bitsOf (l), bitsOf (pl)) << "step " << n;
            ASSERT_EQ (bitsOf (r), bitsOf (pr)) << "step " << n;
            ASSERT_EQ (bitsOf (hl), bitsOf (pl)) << "step " << n;
            ASSERT_EQ (bitsOf (hr), bitsOf (pr)) << "step " << n;
            ASSERT_EQ (bitsOf (f.left.s1), bitsOf (plain.left.s1)) << "step " << n;
            ASSERT_EQ (bitsOf (f.right.s2), bitsOf (plain.right.s2)) << "step " << n;
            zeros += l == 0.0f ? 1 : 0;
        }
        if (k.silence)
        {
            EXPECT_GT (zeros, 300) << "the silence reached the output";
        }
    }
}

TEST (Filter, DistortionPeaksAndCrossfade)
{
    float high = -10.0f, low = 10.0f;
    for (int n = 0; n < 1000; ++n)
    {
        const float y = Filter9::distort ((float) std::sin (2.0 * M_PI * n / 1000.0), 1.0f, 1.0f);
        high = std::max (high, y);
        low = std::min (low, y);
    }
    EXPECT_NEAR (high, 0.9f, 1.0e-3f);
    EXPECT_NEAR (low, -0.72f, 1.0e-3f);

    // Without DIST the gain knob does nothing; halfway is the average.
    for (const float y : { -1.0f, -0.3f, 0.0f, 0.01f, 0.7f })
    {
        EXPECT_EQ (Filter9::distort (y, 1.0f, 0.0f), y);
        EXPECT_FLOAT_EQ (Filter9::distort (y, 0.3f, 0.5f),
                         0.5f * y + 0.5f * Filter9::distort (y, 0.3f, 1.0f));
    }
    // Gain 0 and full DIST: small signals pass at 0.9 on the positive side
    // and 0.8 * 1.25 * 0.9 = 0.9 on the negative side.
    EXPECT_NEAR (Filter9::distort (0.01f, 0.0f, 1.0f), 0.009f, 1.0e-5f);
    EXPECT_NEAR (Filter9::distort (-0.01f, 0.0f, 1.0f), -0.009f, 1.0e-5f);
}

TEST (Filter, LinkAndMismatch)
{
    FilterControls9 c;
    c.freqL = 0.6f;
    c.resL = 0.5f;
    c.bandPassL = 1.0f;
    c.freqR = 0.2f;
    c.resR = 0.1f;
    c.bandPassR = 0.0f;
    c.link = 1.0f;
    c.mismatch = 1.0f;
    Filter9 f;
    float l = 0.0f, r = 0.0f;
    f.step (0.0f, 0.0f, 0.0f, 0.0f, c, 96000.0f, l, r);
    EXPECT_NEAR (f.cutoffR / f.cutoffL, 1.03f, 1.0e-5f);            // 3 % higher
    EXPECT_FLOAT_EQ (f.dampingL, 2.0f - 1.97f * 0.5f);
    EXPECT_FLOAT_EQ (f.dampingR, 2.0f - 1.97f * 0.5f * 0.96f);      // resonance 4 % lower

    // With no mismatch, linked sides given the same input are identical,
    // band-pass mode included, whatever the right knobs say.
    c.mismatch = 0.0f;
    Filter9 linked;
    for (int n = 0; n < 2000; ++n)
    {
        const float x = 0.3f * (float) std::sin (0.05 * n) + ((n % 300) == 0 ? 0.5f : 0.0f);
        linked.step (x, x, 0.0f, 0.0f, c, 96000.0f, l, r);
        ASSERT_EQ (l, r);
    }
    // The right MOD depth stays its own when linked.
    c.modL = 1.0f;
    c.modR = 0.0f;
    linked.step (0.0f, 0.0f, 1.0f, 1.0f, c, 96000.0f, l, r);
    EXPECT_NEAR (linked.cutoffL / linked.cutoffR, 2.0f, 1.0e-5f);

    // Unlinked, the right side uses its own knobs.
    c.link = 0.0f;
    linked.step (0.0f, 0.0f, 0.0f, 0.0f, c, 96000.0f, l, r);
    EXPECT_NEAR (linked.cutoffR, 20.0f * std::pow (1000.0f, 0.2f), 0.01f);
    EXPECT_FLOAT_EQ (linked.dampingR, 2.0f - 1.97f * 0.1f);
}

TEST (Filter, EngineCvCablesAndTheRightNormal)
{
    // 2 V into flt_cvl at MOD 0.5 lifts both filters an octave: flt_cvr
    // follows the left cable until it has one of its own.
    nv::test::EngineRig rig (48000.0, 2);
    rig->mismatch = 0.0f;
    rig->joyX = 0.4f; // 2 V
    rig.patch (nv::jk9::joy_xout, nv::jk9::flt_cvl);
    rig.render (1);
    EXPECT_NEAR (rig->filters.cutoffL, 14192.54f, 0.5f);
    EXPECT_NEAR (rig->filters.cutoffR, 14192.54f, 0.5f);

    rig->panel[nv::joy_offy] = 0.3f; // -2 V
    rig.patch (nv::jk9::joy_yout, nv::jk9::flt_cvr);
    rig.render (1);
    EXPECT_NEAR (rig->filters.cutoffL, 14192.54f, 0.5f);
    EXPECT_NEAR (rig->filters.cutoffR, 3548.13f, 0.2f);

    // The setting's mismatch detunes the right side.
    rig->mismatch = 1.0f;
    rig.render (1);
    EXPECT_NEAR (rig->filters.cutoffR, 3548.13f * 1.03f, 0.2f);
}

TEST (Filter, PadeTangentAcrossTheCutoffRange)
{
    double worst = 0.0;
    for (double w = 0.0; w <= 0.42 * M_PI; w += 1.0e-4)
        worst = std::max (worst, std::fabs (Filter9::tanPade ((float) w) - std::tan ((float) w)) / std::max (std::tan (w), 1.0e-3));
    EXPECT_LT (worst, 1.0e-5);
}

} // namespace
