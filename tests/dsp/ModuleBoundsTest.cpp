// Every module fed extreme and random inputs stays finite and bounded: the
// cheapest guard against a patch that blows up.

#include "engine/Filter9.h"
#include "engine/ModRow9.h"
#include "engine/Vco9.h"

#include "engine/Dsp9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// Extreme values, then noise scaled up to +-1e5.
struct Inputs
{
    // The seed is fixed, so a failing step number points to the same inputs on every run.
    uint32_t seed = 0x1234567u;
    int i = 0;
    float next()
    {
        static constexpr float fixed[] = { 0.0f, 1.0e5f, -1.0e5f, 15.0f, -15.0f, 1.0f, -1.0f, 0.5f };
        // The first 64 calls cycle eight times through the fixed extremes. Later calls alternate
        // in blocks of 1000 between noise scaled to ±1e5 and to ±2, so call 1500 uses the ±2
        // scale.
        const int k = i++;
        if (k < 64)
            return fixed[k % 8];
        const float scale = (k / 1000) % 2 == 0 ? 1.0e5f : 2.0f;
        return scale * nv::bipolarNoise (seed);
    }
};

TEST (ModuleBounds, VcoStaysWithinItsRangeForAnyInput)
{
    for (const float rate : { 44100.0f, 192000.0f })
    {
        nv::Vco9 vco;
        Inputs in;
        for (int n = 0; n < 20000; ++n)
        {
            // The cast and % keep the sign, so negative inputs give negative selectors, as in
            // -100000 % 12 = -4, and the test still requires a bounded output for them.
            const int octave = (int) in.next() % 12, wave = (int) in.next() % 8;
            const float y = vco.process (octave, wave, in.next(), in.next(), in.next(), in.next(), in.next(), in.next(), rate);
            ASSERT_TRUE (std::isfinite (y)) << n;
            ASSERT_LE (std::fabs (y), 2.0f) << n;
            ASSERT_GE (vco.phase, 0.0);
            ASSERT_LT (vco.phase, 1.0);
        }
    }
}

TEST (ModuleBounds, EnvelopeLevelStaysWithinZeroAndOne)
{
    nv::Adsr9 env;
    Inputs in;
    for (int n = 0; n < 20000; ++n)
    {
        // The times and the rate change on every step, so coefs is recomputed from extreme values
        // before each step.
        env.coefs (in.next(), in.next(), in.next(), n % 2 == 0 ? 48000.0f : 192000.0f);
        const float level = env.step (in.next(), in.next() > 0.0f, nv::clampf (in.next(), 0.0f, 1.0f));
        ASSERT_TRUE (std::isfinite (level));
        ASSERT_GE (level, 0.0f);
        ASSERT_LE (level, 1.0f);
    }
}

TEST (ModuleBounds, ModulationRowStaysFinite)
{
    nv::ModRow9 row;
    Inputs in;
    const float levels[5] = { 0.0f, 0.2f, 0.4f, 0.6f, 1.0f }, gates[5] = { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f };
    for (int n = 0; n < 20000; ++n)
    {
        // Sync is on every third step, and the song position is scaled up to ±1e9, so the synced
        // phase also meets huge positions.
        const float a = row.stepLfoA (in.next(), in.next(), in.next(), n % 3 == 0, 1.0e4 * in.next(), in.next(), 48000.0f);
        const float b = row.stepLfoB (in.next(), in.next(), in.next(), n % 5 == 0, in.next(), in.next(), 48000.0f);
        const float clock = row.stepPulser (in.next(), n % 7 == 0, in.next(), in.next(), 48000.0f);
        row.stepSequencer (in.next(), in.next(), levels, gates);
        row.stepPreamp (nv::clampf (in.next(), -15.0f, 15.0f), nv::clampf (in.next(), 0.0f, 1.0f));
        row.stepFollower (in.next(), in.next(), 48000.0f);
        ASSERT_TRUE (a >= 0.0f && a <= 10.0f && b >= 0.0f && b <= 10.0f) << n;
        // The clock is exactly +10 V or -10 V, never anything in between.
        ASSERT_TRUE (clock == 10.0f || clock == -10.0f);
        ASSERT_TRUE (row.seqStep >= 0 && row.seqStep <= 4);
        ASSERT_TRUE (row.seqCv >= 0.0f && row.seqCv <= 5.0f);
        ASSERT_TRUE (std::isfinite (row.followerLevel));
    }
}

TEST (ModuleBounds, FilterPairStaysFiniteAndBounded)
{
    // Any input stays finite; inputs in the mixer's reach (the bus drive
    // limits it to a few units) stay bounded at any setting.
    for (const float inputLimit : { 1.0e5f, 10.0f })
    {
        nv::Filter9 f;
        Inputs in;
        float peak = 0.0f;
        for (int n = 0; n < 20000; ++n)
        {
            nv::FilterControls9 c;
            c.freqL = nv::clampf (in.next(), 0.0f, 1.0f);
            // Resonance, band-pass and link stay unclamped, so the filter also meets out-of-range
            // settings.
            c.resL = in.next();
            c.modL = nv::clampf (in.next(), 0.0f, 1.0f);
            c.bandPassL = in.next();
            c.freqR = nv::clampf (in.next(), 0.0f, 1.0f);
            c.resR = in.next();
            c.link = in.next();
            c.gain = nv::clampf (in.next(), 0.0f, 1.0f);
            c.dist = nv::clampf (in.next(), 0.0f, 1.0f);
            const float inL = nv::clampf (in.next(), -inputLimit, inputLimit);
            const float inR = nv::clampf (in.next(), -inputLimit, inputLimit);
            float l = 0.0f, r = 0.0f;
            f.step (inL, inR, nv::clampf (in.next(), -15.0f, 15.0f), nv::clampf (in.next(), -15.0f, 15.0f), c, 96000.0f,
                    l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
            peak = std::max ({ peak, std::fabs (l), std::fabs (r) });
        }
        if (inputLimit <= 10.0f)
        {
            EXPECT_LT (peak, 50.0f); // about 22 at the worst resonance measured
        }
    }
}

} // namespace
