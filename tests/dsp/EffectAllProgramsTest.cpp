// Every program at every corner of its controls: silence, 20 s of loud noise
// and a program change.

#include "EffectTestUtil.h"

#include "effector/EffectEngine9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace
{

using fxtest::makeEngine;
using nv::EffectEngine9;

// Measured over all programs and corners with uniform noise of +-1 at 48 kHz:
// the loudest is Cathedral 1 at x = 1, y = 1.01, z = 1 (16.7), its shimmer
// feeding a 0.97-per-pass reverb.
constexpr float kNoisePeakBound = 20.0f;

struct Corner
{
    float x, y, z, xRatio; // xRatio 1.03: the right side at full mismatch
};

std::vector<Corner> corners()
{
    std::vector<Corner> list;
    for (int c = 0; c < 8; ++c)
        list.push_back ({ (float) (c & 1), (float) ((c >> 1) & 1), (float) ((c >> 2) & 1), 1.0f });
    for (int c = 0; c < 4; ++c) // the right side: y x 1.01 and x x 1.03
        list.push_back ({ (float) (c & 1), 1.01f, (float) ((c >> 1) & 1), 1.03f });
    return list;
}

// What a silent input gives after 20 s: silence, except where a square follows
// the input's sign (zero counts as negative, -0.5): Pitch Shifter 1's
// sub-octave settles at -0.28p, String Ringer 1's at -0.15z.
float silentOutput (int key, float p, float z)
{
    if (key == 18)
        return -0.28f * p;
    if (key == 24)
        return -0.15f * z;
    return 0.0f;
}

double checksum (const std::vector<float>& v)
{
    return std::accumulate (v.begin(), v.end(), 0.0, [] (double a, float b) { return a + std::fabs ((double) b); });
}

struct Kept
{
    float phaseA, envB, outState, outCoef, magicAllpass[4], lfoPhase, shifterPhase[2];
    uint32_t rngState;
    int32_t writeIndex[6];
    double shifterSum[2];

    explicit Kept (const EffectEngine9& fx)
        : phaseA (fx.phaseA)
        , envB (fx.envB)
        , outState (fx.outState)
        , outCoef (fx.outCoef)
        , magicAllpass{ fx.magicAllpass[0], fx.magicAllpass[1], fx.magicAllpass[2], fx.magicAllpass[3] }
        , lfoPhase (fx.verb.lfoPhase)
        , shifterPhase{ fx.shifter1.phase, fx.shifter2.phase }
        , rngState (fx.rngState)
        , writeIndex{ fx.delayLine.writeIndex,  fx.modLine.writeIndex,  fx.grainLine.writeIndex,
                      fx.verb.line1.writeIndex, fx.shifter1.writeIndex, fx.shifter2.writeIndex }
        , shifterSum{ checksum (fx.shifter1.buffer), checksum (fx.shifter2.buffer) }
    {
    }

    bool operator== (const Kept& o) const
    {
        return phaseA == o.phaseA && envB == o.envB && outState == o.outState && outCoef == o.outCoef &&
               std::equal (std::begin (magicAllpass), std::end (magicAllpass), std::begin (o.magicAllpass)) &&
               lfoPhase == o.lfoPhase && shifterPhase[0] == o.shifterPhase[0] && shifterPhase[1] == o.shifterPhase[1] &&
               rngState == o.rngState &&
               std::equal (std::begin (writeIndex), std::end (writeIndex), std::begin (o.writeIndex)) &&
               shifterSum[0] == o.shifterSum[0] && shifterSum[1] == o.shifterSum[1];
    }
};

bool programMemoryIsClear (const EffectEngine9& fx)
{
    for (const auto* line : { &fx.delayLine, &fx.modLine, &fx.grainLine, &fx.verb.diffuser1, &fx.verb.diffuser2,
                              &fx.verb.diffuser3, &fx.verb.line1, &fx.verb.line2, &fx.verb.line3, &fx.verb.line4 })
        if (checksum (line->buffer) != 0.0)
            return false;
    const float cleared[] = { fx.verb.damp[0], fx.verb.damp[1], fx.verb.damp[2], fx.verb.damp[3], fx.svf[0],
                              fx.svf[1],       fx.svf[2],       fx.svf[3],       fx.allpass[0],   fx.allpass[5],
                              fx.feedback,     fx.glide,        fx.envA,         fx.heldRandom,   fx.phaseB,
                              fx.phaseC,       fx.phaseD,       fx.grainCount,   fx.heldSample };
    return std::all_of (std::begin (cleared), std::end (cleared), [] (float v) { return v == 0.0f; }) &&
           fx.gateCountdown == 0 && fx.holdCounter == 0;
}

class EveryProgram : public testing::TestWithParam<int>
{
};

TEST_P (EveryProgram, SilenceNoiseAndProgramChangeAtEveryCorner)
{
    const int key = GetParam();
    const int seconds = 20, rate = 48000;
    float loudest = 0.0f;

    for (const Corner& c : corners())
    {
        SCOPED_TRACE (testing::Message() << "key " << key << " x " << c.x << " y " << c.y << " z " << c.z << " ratio "
                                         << c.xRatio);
        auto fx = makeEngine (key / 3, key % 3, (float) rate, c.xRatio, 0.84f);
        const float p = std::min (c.x * c.xRatio, 1.0f);
        const float settled = silentOutput (key, p, c.z);

        float out = 0.0f;
        for (int i = 0; i < seconds * rate; ++i)
        {
            out = fx->process (0.0f, c.x, c.y, c.z);
            if (settled == 0.0f)
            {
                ASSERT_EQ (out, 0.0f) << "silent input, sample " << i;
            }
            else
            {
                ASSERT_LE (std::fabs (out), 0.4f) << "silent input, sample " << i; // the filter's step overshoot
            }
        }
        EXPECT_NEAR (out, settled, 1.0e-4f);

        fxtest::Noise noise;
        float peak = 0.0f;
        for (int i = 0; i < seconds * rate; ++i)
        {
            out = fx->process (noise.next(), c.x, c.y, c.z);
            ASSERT_TRUE (std::isfinite (out)) << "noise, sample " << i;
            peak = std::max (peak, std::fabs (out));
        }
        EXPECT_LE (peak, kNoisePeakBound);
        if (key == 31 || key == 32) // Digital 2 and 3 hold values within +-1
        {
            EXPECT_LE (peak, 1.0f);
        }
        if (key == 33 || key == 34) // Generator 1 and 2: gate x oscillator x 0.7
        {
            EXPECT_LE (peak, 0.7f + 1.0e-6f);
        }
        loudest = std::max (loudest, peak);

        // A program change clears the program memory and keeps the rest.
        const Kept before (*fx);
        fx->cartridge = (key / 3 + 1) % 13;
        fx->reset();
        EXPECT_TRUE (programMemoryIsClear (*fx));
        EXPECT_TRUE (Kept (*fx) == before);
    }
    std::printf ("key %2d: loudest output on noise %.3f\n", key, loudest);
}

INSTANTIATE_TEST_SUITE_P (AllKeys, EveryProgram, testing::Range (0, 39));

} // namespace
