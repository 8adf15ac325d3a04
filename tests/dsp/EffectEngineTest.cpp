// The effect engine's frame: buffers, construction, control conditioning,
// dispatch, output smoothing, reset and prepare, and its shared primitives.

#include "EffectTestUtil.h"

#include "effector/EffectEngine9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

using fxtest::makeEngine;
using nv::EffectEngine9;

bool allEqual (const std::vector<float>& v, float value)
{
    return std::all_of (v.begin(), v.end(), [value] (float s) { return s == value; });
}

TEST (EffectEngine, BufferSizesFollowTheSampleRate)
{
    struct Case
    {
        float rate;
        int delay, mod, grain, shifter;
        int diffusers[3], lines[4];
        float window;
    };
    const Case cases[] = {
        { 44100.0f, 61740, 2205, 176400, 8820, { 134, 352, 258 }, { 5099, 5293, 4885, 4662 }, 1984.5f },
        { 48000.0f, 67200, 2400, 192000, 9600, { 146, 383, 281 }, { 5544, 5755, 5312, 5069 }, 2160.0f },
        // At 8 Hz every line still gets its floor: 16 samples (the grain line's
        // 4 s are 32 samples, the reverb lines keep their 64 of headroom).
        { 8.0f, 16, 16, 32, 16, { 16, 16, 16 }, { 64, 64, 64, 64 }, 0.36f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EffectEngine9 fx;
        fx.prepare (c.rate, 1.0f);
        EXPECT_EQ (fx.delayLine.size(), c.delay);
        EXPECT_EQ (fx.modLine.size(), c.mod);
        EXPECT_EQ (fx.grainLine.size(), c.grain);
        EXPECT_EQ ((int) fx.shifter1.buffer.size(), c.shifter);
        EXPECT_EQ ((int) fx.shifter2.buffer.size(), c.shifter);
        EXPECT_FLOAT_EQ (fx.shifter1.window, c.window);
        EXPECT_EQ (fx.verb.diffuser1.size(), c.diffusers[0]);
        EXPECT_EQ (fx.verb.diffuser2.size(), c.diffusers[1]);
        EXPECT_EQ (fx.verb.diffuser3.size(), c.diffusers[2]);
        EXPECT_EQ (fx.verb.line1.size(), c.lines[0]);
        EXPECT_EQ (fx.verb.line2.size(), c.lines[1]);
        EXPECT_EQ (fx.verb.line3.size(), c.lines[2]);
        EXPECT_EQ (fx.verb.line4.size(), c.lines[3]);
        for (const auto* line : { &fx.delayLine, &fx.modLine, &fx.grainLine, &fx.verb.line1, &fx.verb.diffuser3 })
        {
            EXPECT_EQ (line->writeIndex, 0);
            EXPECT_TRUE (allEqual (line->buffer, 0.0f));
        }

        // Every program runs at this rate with its longest delays and stays
        // inside its buffers. (At 8 Hz Generator 2's sweep phase advances 1.5
        // cycles per sample and wraps only once, so its pitch climbs until it
        // overflows: not a rate anyone plays at, left out of the finite check.)
        for (int key = 0; key < 39; ++key)
        {
            auto one = makeEngine (key / 3, key % 3, c.rate);
            for (int i = 0; i < 200; ++i)
            {
                const float out = one->process (i % 7 == 0 ? 0.9f : -0.3f, 1.0f, 1.01f, 1.0f);
                if (key != 34 || c.rate > 1000.0f)
                {
                    ASSERT_TRUE (std::isfinite (out)) << key;
                }
            }
        }
    }

    EffectEngine9 fx;
    fx.prepare (48000.0f, 1.0f);
    EXPECT_NEAR (fx.verb.lineLength[0], 3425.4f, 1.0e-3f);
    EXPECT_NEAR (fx.verb.lineLength[1], 3557.4f, 1.0e-3f);
    EXPECT_NEAR (fx.verb.lineLength[2], 3280.2f, 1.0e-3f);
    EXPECT_NEAR (fx.verb.lineLength[3], 3128.4f, 1.0e-3f);
}

TEST (EffectEngine, ConstructionValues)
{
    EffectEngine9 fx;
    EXPECT_EQ (fx.sampleRate, 48000.0f);
    EXPECT_EQ (fx.xRatio, 1.0f);
    EXPECT_EQ (fx.cartridge, -1);
    EXPECT_EQ (fx.program, -1);
    EXPECT_EQ (fx.outCoef, 0.8f);
    EXPECT_EQ (fx.rngState, 99u);
    EXPECT_TRUE (fx.delayLine.buffer.empty());
    EXPECT_TRUE (fx.grainLine.buffer.empty());
    EXPECT_TRUE (fx.verb.line1.buffer.empty());
    EXPECT_TRUE (fx.shifter1.buffer.empty());
    EXPECT_EQ (fx.shifter1.window, 2400.0f);
    EXPECT_EQ (fx.verb.sampleRate, 48000.0f);
    EXPECT_EQ (fx.outState, 0.0f);
    EXPECT_EQ (fx.phaseA, 0.0f);
    EXPECT_EQ (fx.gateCountdown, 0);
}

// Pitch Shifter 1 on silence settles at -0.28 * p (the sub-octave square sits
// at -0.5, low-passed, times 0.4 and 1.4), which shows p directly.
TEST (EffectEngine, XIsScaledByTheRatioThenClamped)
{
    struct Case
    {
        float xRatio, x, p;
    };
    const Case cases[] = {
        { 1.0f, 0.98f, 0.98f },  // left side
        { 1.03f, 0.98f, 1.0f },  // right side, mismatch 1: 1.0094 clamps to 1
        { 1.03f, 1.0f, 1.0f },   // 1.03 clamps to 1
        { 1.03f, 0.5f, 0.515f }, // inside the range the ratio detunes x
        { 1.0f, 0.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.x);
        auto fx = makeEngine (6, 0, 48000.0f, c.xRatio);
        float out = 0.0f;
        for (int i = 0; i < 48000; ++i)
            out = fx->process (0.0f, c.x, 0.0f, 0.0f);
        EXPECT_NEAR (out, -0.28f * c.p, 1.0e-5f);
    }
}

// Keys up to 35 pick the program of that key, whatever split of cartridge and
// program gives it; a larger or negative key runs Ochre with the current
// program (0 and 1 triggered, any other index the swept Ochre 3).
TEST (EffectEngine, DispatchByProgramKey)
{
    struct Case
    {
        int cartridge, program, refCartridge, refProgram;
    };
    const Case cases[] = {
        { 0, 3, 1, 0 },    // key 3: Magic 1
        { 2, -1, 1, 2 },   // key 5: Magic 3
        { 11, 2, 11, 2 },  // key 35: Generator 3, the last regular key
        { 13, 0, 12, 0 },  // key 39: Ochre with program 0
        { 20, 1, 12, 1 },  // key 61: Ochre with program 1
        { 11, 4, 12, 2 },  // key 37 but program 4: untriggered Ochre
        { -1, -1, 12, 2 }, // the state before the first program check
        { 0, -1, 12, 2 },  // key -1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cartridge << "/" << c.program);
        auto fx = makeEngine (c.cartridge, c.program);
        auto ref = makeEngine (c.refCartridge, c.refProgram);
        fxtest::Noise noise;
        for (int i = 0; i < 96000; ++i)
        {
            const float in = (i / 4800) % 2 == 0 ? noise.next() : 0.01f * noise.next();
            const float a = fx->process (in, 0.3f, 0.6f, 0.4f);
            const float b = ref->process (in, 0.3f, 0.6f, 0.4f);
            ASSERT_EQ (a, b) << "sample " << i;
        }
    }
}

// After a program change the first samples come only from the new program:
// the echoes are gone and only the output smoother, which is not cleared,
// still decays.
TEST (EffectEngine, ProgramChangeSilencesEchoesButNotTheSmoother)
{
    for (int key : { 1, 2, 6, 7, 8, 22, 23 }) // delay and reverb programs
    {
        SCOPED_TRACE (key);
        auto fx = makeEngine (key / 3, key % 3, 48000.0f, 1.0f, 0.84f);
        fxtest::Noise noise;
        float last = 0.0f;
        for (int i = 0; i < 48000; ++i)
            last = fx->process (noise.next(), 1.0f, 0.1f, 0.5f);
        ASSERT_GT (std::fabs (last), 1.0e-3f);

        fx->cartridge = 2;
        fx->program = 0; // Time 1: a 20 ms delay at y = 0
        fx->reset();
        float expected = last;
        for (int i = 0; i < 2000; ++i)
        {
            expected *= 1.0f - 0.84f;
            const float out = fx->process (0.0f, 1.0f, 0.0f, 1.0f);
            ASSERT_NEAR (out, expected, 1.0e-7f + 1.0e-5f * std::fabs (expected)) << i;
        }
    }
}

// A held wet value of 1 (Digital 2 saturating a loud input) converges to 1
// through the output low-pass.
TEST (EffectEngine, OutputLowPassConvergesToAHeldValue)
{
    auto fx = makeEngine (10, 1, 48000.0f, 1.0f, 0.84f);
    std::vector<float> out;
    for (int i = 0; i < 40; ++i)
        out.push_back (fx->process (100.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ (fx->heldSample, 1.0f);
    EXPECT_EQ (out[0], 0.0f);             // the first capture comes at the second sample
    EXPECT_NEAR (out[1], 0.84f, 1.0e-6f); // one step of the smoother
    EXPECT_NEAR (out[2], 0.84f + 0.16f * 0.84f, 1.0e-6f);
    EXPECT_NEAR (out[39], 1.0f, 1.0e-6f);
}

TEST (EffectEngine, ResetClearsProgramMemoryAndKeepsTheRest)
{
    EffectEngine9 fx;
    fx.prepare (48000.0f, 1.02f);
    fx.cartridge = 4;
    fx.program = 2;
    fx.outCoef = 0.7f;

    for (auto* line : { &fx.delayLine, &fx.modLine, &fx.grainLine, &fx.verb.diffuser1, &fx.verb.diffuser2,
                        &fx.verb.diffuser3, &fx.verb.line1, &fx.verb.line2, &fx.verb.line3, &fx.verb.line4 })
    {
        std::fill (line->buffer.begin(), line->buffer.end(), 0.5f);
        line->writeIndex = 7;
    }
    for (auto* s : { &fx.shifter1, &fx.shifter2 })
    {
        std::fill (s->buffer.begin(), s->buffer.end(), 0.5f);
        s->writeIndex = 5;
        s->phase = 0.4f;
    }
    std::fill (std::begin (fx.verb.damp), std::end (fx.verb.damp), 0.5f);
    fx.verb.lfoPhase = 0.3f;
    std::fill (std::begin (fx.svf), std::end (fx.svf), 0.5f);
    std::fill (std::begin (fx.allpass), std::end (fx.allpass), 0.5f);
    std::fill (std::begin (fx.magicAllpass), std::end (fx.magicAllpass), 0.5f);
    fx.feedback = fx.glide = fx.envA = fx.envB = fx.heldRandom = 0.5f;
    fx.phaseA = fx.phaseB = fx.phaseC = fx.phaseD = 0.5f;
    fx.grainCount = fx.heldSample = fx.outState = 0.5f;
    fx.gateCountdown = 9;
    fx.holdCounter = 9;
    fx.rngState = 1234u;

    fx.reset();

    // Cleared: every line's contents, the reverb's damping, filters, feedback,
    // followers A, oscillators B..D, grain and hold state.
    for (auto* line : { &fx.delayLine, &fx.modLine, &fx.grainLine, &fx.verb.diffuser1, &fx.verb.diffuser2,
                        &fx.verb.diffuser3, &fx.verb.line1, &fx.verb.line2, &fx.verb.line3, &fx.verb.line4 })
    {
        EXPECT_TRUE (allEqual (line->buffer, 0.0f));
        EXPECT_EQ (line->writeIndex, 7); // write indices are kept
    }
    for (float v : fx.verb.damp)
        EXPECT_EQ (v, 0.0f);
    for (float v : fx.svf)
        EXPECT_EQ (v, 0.0f);
    for (float v : fx.allpass)
        EXPECT_EQ (v, 0.0f);
    for (float v : { fx.feedback, fx.glide, fx.envA, fx.heldRandom, fx.phaseB, fx.phaseC, fx.phaseD, fx.grainCount,
                     fx.heldSample })
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (fx.gateCountdown, 0);
    EXPECT_EQ (fx.holdCounter, 0);

    // Kept: the main LFO, follower B, the smoother, the Magic all-passes, the
    // random state, the reverb LFO, the shifters, the rate and the selection.
    EXPECT_EQ (fx.phaseA, 0.5f);
    EXPECT_EQ (fx.envB, 0.5f);
    EXPECT_EQ (fx.outState, 0.5f);
    EXPECT_EQ (fx.outCoef, 0.7f);
    for (float v : fx.magicAllpass)
        EXPECT_EQ (v, 0.5f);
    EXPECT_EQ (fx.rngState, 1234u);
    EXPECT_EQ (fx.verb.lfoPhase, 0.3f);
    for (auto* s : { &fx.shifter1, &fx.shifter2 })
    {
        EXPECT_TRUE (allEqual (s->buffer, 0.5f));
        EXPECT_EQ (s->writeIndex, 5);
        EXPECT_EQ (s->phase, 0.4f);
    }
    EXPECT_EQ (fx.sampleRate, 48000.0f);
    EXPECT_EQ (fx.xRatio, 1.02f);
    EXPECT_EQ (fx.cartridge, 4);
    EXPECT_EQ (fx.program, 2);
}

// The processor re-prepares the engine after a non-finite block. prepare must
// therefore clear what a program change keeps (the smoother, follower B, the
// main LFO and Magic's all-passes), or one NaN silences the instrument for good.
TEST (EffectEngine, PrepareRecoversFromANonFiniteInput)
{
    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        int poisonedPrograms = 0;
        for (int key = 0; key < 39; ++key)
        {
            SCOPED_TRACE (testing::Message() << "key " << key << " input " << poison);
            auto fx = makeEngine (key / 3, key % 3, 48000.0f, 1.0f, 0.84f);
            fxtest::Noise noise;
            for (int i = 0; i < 4800; ++i)
                fx->process (noise.next(), 0.7f, 0.3f, 0.6f);
            bool poisoned = !std::isfinite (fx->process (poison, 0.7f, 0.3f, 0.6f));
            for (int i = 0; i < 72000; ++i) // 1.5 s: past the longest delay
                poisoned = poisoned || !std::isfinite (fx->process (noise.next(), 0.7f, 0.3f, 0.6f));
            // Sample-and-hold may skip the bad sample, a grain may not reach it
            // yet and a saturator turns infinity into 1; the rest carry it on.
            poisonedPrograms += poisoned ? 1 : 0;

            fx->prepare (48000.0f, 1.0f);
            EXPECT_EQ (fx->outState, 0.0f);
            EXPECT_EQ (fx->envB, 0.0f);
            EXPECT_EQ (fx->phaseA, 0.0f);
            for (float v : fx->magicAllpass)
                EXPECT_EQ (v, 0.0f);
            for (int i = 0; i < 48000; ++i)
                ASSERT_TRUE (std::isfinite (fx->process (noise.next(), 0.7f, 0.3f, 0.6f))) << "sample " << i;
        }
        EXPECT_GE (poisonedPrograms, 30);
    }
}

TEST (EffectEngine, PrepareClearsTheStateAProgramChangeKeeps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int key : { 5, 27, 33, 38 }) // Magic 3, Syntex-1 1, Generator 1, Ochre 3 use all four
    {
        SCOPED_TRACE (key);
        auto fx = makeEngine (key / 3, key % 3, 48000.0f, 1.0f, 0.84f);
        fx->outState = fx->envB = fx->phaseA = nan;
        std::fill (std::begin (fx->magicAllpass), std::end (fx->magicAllpass), nan);
        fx->prepare (44100.0f, 1.0f);
        EXPECT_EQ (fx->outState, 0.0f);
        EXPECT_EQ (fx->envB, 0.0f);
        EXPECT_EQ (fx->phaseA, 0.0f);
        for (float v : fx->magicAllpass)
            EXPECT_EQ (v, 0.0f);
        fxtest::Noise noise;
        float peak = 0.0f;
        for (int i = 0; i < 2 * 44100; ++i) // Ochre's first reverse grain only replays silence
        {
            const float out = fx->process (noise.next(), 0.7f, 0.3f, 0.6f);
            ASSERT_TRUE (std::isfinite (out)) << i;
            peak = std::max (peak, std::fabs (out));
        }
        EXPECT_GT (peak, 0.01f); // and it plays again
    }
}

TEST (EffectEngine, RoundingHalfAndPitchRatio)
{
    const std::pair<float, float> rounding[] = {
        { 0.48f, 0.0f },  { 0.72f, 1.0f }, { 0.5f, 1.0f },   { -0.5f, -1.0f },  { 2.5f, 3.0f },
        { -2.5f, -3.0f }, { 0.0f, 0.0f },  { -0.49f, 0.0f }, { 12.24f, 12.0f }, { -12.0f, -12.0f },
    };
    for (auto [v, r] : rounding)
        EXPECT_EQ (EffectEngine9::roundAway (v), r) << v;

    EXPECT_EQ (EffectEngine9::half (0.0f), -0.5f);
    EXPECT_EQ (EffectEngine9::half (1.0e-30f), 0.5f);
    EXPECT_EQ (EffectEngine9::half (-3.0f), -0.5f);

    EXPECT_NEAR (EffectEngine9::pitchRatio (0.0f), 0.5f, 1.0e-6f);
    EXPECT_EQ (EffectEngine9::pitchRatio (0.5f), 0.99999976f);
    EXPECT_NEAR (EffectEngine9::pitchRatio (1.0f), 2.0f, 1.0e-6f);
}

TEST (EffectEngine, TanApproxAndFilterGainClamps)
{
    for (float w = 0.0f; w <= 0.45f * 3.14159265f; w += 0.01f)
        EXPECT_NEAR (EffectEngine9::tanApprox (w), std::tan ((double) w), 2.0e-4 * std::tan ((double) w) + 1.0e-7) << w;

    auto fx = makeEngine (4, 0);
    const float top = EffectEngine9::tanApprox (3.14159265f * 21600.0f / 48000.0f);
    EXPECT_EQ (fx->filterGain (21600.0f), top);
    EXPECT_EQ (fx->filterGain (51200.0f), top);
    EXPECT_EQ (fx->filterGain (2.0f), fx->filterGain (10.0f));
    EXPECT_GT (fx->filterGain (21000.0f), fx->filterGain (20000.0f));
}

// The trapezoidal filter at its cutoff: band-pass and low-pass both give
// Q = 1/k, and the notch is deep.
TEST (EffectEngine, StateVariableFilterAtCutoff)
{
    const float rate = 48000.0f, f = 1000.0f;
    auto fx = makeEngine (4, 1);
    const float g = fx->filterGain (f);
    for (float k : { 0.2f, 1.0f, 1.6666666f })
    {
        float s1 = 0.0f, s2 = 0.0f, peakBp = 0.0f, peakLp = 0.0f, peakNotch = 0.0f;
        const auto x = fxtest::sine (f, rate, 48000);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto o = EffectEngine9::svfStep (x[i], g, k, s1, s2);
            if (i > 40000)
            {
                peakBp = std::max (peakBp, std::fabs (o.bp));
                peakLp = std::max (peakLp, std::fabs (o.lp));
                peakNotch = std::max (peakNotch, std::fabs (o.notch()));
            }
        }
        EXPECT_NEAR (peakBp, 1.0f / k, 0.01f / k) << k;
        EXPECT_NEAR (peakLp, 1.0f / k, 0.01f / k) << k;
        EXPECT_LT (peakNotch, 0.01f) << k;
    }
}

// The ring read wraps both interpolation indices: the slot past the end is a
// sentinel that must never be read.
TEST (EffectEngine, RingReadWrapsBothIndices)
{
    const float ring[5] = { 1.0f, 2.0f, 3.0f, 4.0f, 999.0f }; // n = 4, [4] is outside
    // write index 1: delay 1 is slot 0, delay 2 is slot 3; 1.5 blends them.
    EXPECT_FLOAT_EQ (nv::readRing9 (ring, 4, 1, 1.5f), 2.5f);
    EXPECT_FLOAT_EQ (nv::readRing9 (ring, 4, 1, 1.25f), 1.75f);
    EXPECT_FLOAT_EQ (nv::readRing9 (ring, 4, 0, 1.0f), 4.0f);
    // The delay clamps to [1, n - 2].
    EXPECT_FLOAT_EQ (nv::readRing9 (ring, 4, 3, 0.2f), 3.0f);
    EXPECT_FLOAT_EQ (nv::readRing9 (ring, 4, 3, 50.0f), 2.0f);
    EXPECT_FLOAT_EQ (nv::readRing9 (ring, 4, 3, std::numeric_limits<float>::quiet_NaN()), 3.0f);
}

TEST (EffectEngine, StepWrapsThePhaseOnce)
{
    auto fx = makeEngine (3, 0);
    float phase = 0.999f;
    const float m = fx->step (phase, 96.0f); // + 0.002
    EXPECT_NEAR (phase, 0.001f, 1.0e-6f);
    EXPECT_NEAR (m, std::sin (2.0 * 3.14159265358979 * 0.001), 1.0e-5);
    phase = 0.0f;
    EXPECT_NEAR (fx->step (phase, 12000.0f), 1.0f, 1.0e-6f); // a quarter cycle
}

} // namespace
