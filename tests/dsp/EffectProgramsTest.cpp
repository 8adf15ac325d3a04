// The 39 effect programs, each through the figures that catch a wrong formula,
// order or clamp. Engines run with a transparent output low-pass (outCoef 1)
// unless a test is about the low-pass.

#include "EffectTestUtil.h"

#include "effector/EffectEngine9.h"
#include "engine/Dsp9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using fxtest::makeEngine;
using nv::EffectEngine9;

// ---- Cathedral ----------------------------------------------------------------

// With both sends at 0 no shifted signal reaches the reverb: 1.3 x the reverb.
TEST (CathedralProgram, ShimmerWithoutSendsIsTheScaledReverb)
{
    auto fx = makeEngine (0, 0);
    nv::Verb9 ref;
    ref.prepare (48000.0f);
    fxtest::Noise noise;
    for (int i = 0; i < 96000; ++i)
    {
        const float in = noise.next();
        const float expected = 1.3f * ref.process (in, 0.9f, 0.5f + 0.42f * 0.6f, 0.35f);
        ASSERT_NEAR (fx->process (in, 0.0f, 0.0f, 0.6f), expected, 1.0e-5f * (1.0f + std::fabs (expected))) << i;
    }
}

// ---- Magic ----------------------------------------------------------------------

// z = 0.5 runs the shifter at fastExp2(0): the repeats keep the input's pitch.
// z = 1 shifts each repeat about an octave up (the shifter's window puts 9
// periods of 200 Hz between tap jumps, so the octave lands near 389 Hz).
TEST (MagicProgram, HalfZKeepsThePitchOfTheRepeats)
{
    const auto in = fxtest::sine (200.0f, 48000.0f, 3 * 48000, 0.3f);
    for (float z : { 0.5f, 1.0f })
    {
        auto fx = makeEngine (1, 0);
        std::vector<float> out;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float o = fx->process (in[i], 1.0f, 0.0f, z);
            if (i >= 48000)
                out.push_back (o);
        }
        const double at200 = fxtest::powerAt (out, 200.0, 48000.0);
        const double at400 = fxtest::bandPower (out, 350.0, 450.0, 48000.0);
        if (z == 0.5f)
        {
            EXPECT_LT (at400, 1.0e-4 * at200);
        }
        else
        {
            EXPECT_GT (at400, 0.01 * at200);
        }
    }
}

// Magic 2 at y = 0: grains of 0.08 x 48000 = 3840 samples; the grain position
// runs 0 .. 3839 and restarts at 0, where the envelope is 0.
TEST (MagicProgram, ReverseGrainCounting)
{
    auto fx = makeEngine (1, 1);
    fxtest::Noise noise;
    for (int call = 1; call <= 3 * 3840; ++call)
    {
        const float out = fx->process (noise.next(), 0.5f, 0.0f, 0.5f);
        ASSERT_EQ (fx->grainCount, (float) (call % 3840)) << call;
        if (call % 3840 == 0)
        {
            ASSERT_EQ (out, 0.0f) << call;
        }
    }
}

// ---- Time -----------------------------------------------------------------------

// Time 3 with z = 0: a fixed 240 ms delay whatever the modulation rate.
TEST (TimeProgram, VibratoDelayWithoutDepthIsAFixed240ms)
{
    for (float y : { 0.0f, 1.0f })
    {
        auto fx = makeEngine (2, 2);
        for (int i = 0; i < 20000; ++i)
        {
            const float out = fx->process (i == 0 ? 1.0f : 0.0f, 0.0f, y, 0.0f);
            ASSERT_NEAR (out, i == 11520 ? 1.0f : 0.0f, 1.0e-6f) << i;
        }
    }
}

// ---- Vibrotrem ------------------------------------------------------------------

// The tremolo gain swings between 1 and 1 - p; at p = 1 it reaches 0 once per
// cycle (0.5 Hz at y = 0: at 0.5 s, the LFO's peak).
TEST (VibrotremProgram, TremoloGainSpansOneToOneMinusP)
{
    for (float p : { 1.0f, 0.5f })
    {
        auto fx = makeEngine (3, 0);
        float lo = 2.0f, hi = -2.0f;
        int lowAt = -1;
        for (int i = 0; i < 96000; ++i)
        {
            const float out = fx->process (1.0f, p, 0.0f, 0.0f);
            if (out < lo)
            {
                lo = out;
                lowAt = i;
            }
            hi = std::max (hi, out);
        }
        EXPECT_NEAR (lo, 1.0f - p, 1.0e-6f);
        EXPECT_NEAR (hi, 1.0f, 1.0e-6f);
        EXPECT_NEAR (lowAt, 23999, 10); // sin is flat to 1e-6 around its peak
    }
}

// ---- Filter ---------------------------------------------------------------------

// Filter 2: the high-pass sits at 20 Hz (x = 0) and the low-pass at 2000 Hz
// (y = 0.5); a 2000 Hz sine comes out with the low-pass's Q = 1/k, where
// k = 1/max(6z + 0.6, 0.3): 6.6 at z = 1, 0.6 at z = 0.
TEST (FilterProgram, HighLowResonanceFollowsZ)
{
    const struct
    {
        float z, gain;
    } cases[] = { { 1.0f, 6.6f }, { 0.0f, 0.6f }, { 0.5f, 3.6f } };
    const auto in = fxtest::sine (2000.0f, 48000.0f, 48000, 0.1f);
    for (const auto& c : cases)
    {
        auto fx = makeEngine (4, 1);
        float peak = 0.0f;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float out = fx->process (in[i], 0.0f, 0.5f, c.z);
            if (i > 40000)
                peak = std::max (peak, std::fabs (out));
        }
        EXPECT_NEAR (peak, 0.1f * c.gain, 0.01f * 0.1f * c.gain) << c.z;
    }
}

// Filter 1: any frequency above 0.45 x 48000 = 21600 Hz is clamped there, so
// with the envelope saturated y = 1 (51200 Hz) and y = 0.8 (22286 Hz) sound
// the same and y = 0.78 (20508 Hz) does not.
TEST (FilterProgram, AutoWahClampsAt21600Hz)
{
    auto render = [] (float y)
    {
        auto fx = makeEngine (4, 0);
        fx->envA = 1.0f;
        std::vector<float> out;
        for (int i = 0; i < 4800; ++i)
            out.push_back (fx->process ((i / 10) % 2 == 0 ? 1.0f : -1.0f, 1.0f, y, 0.0f));
        return out;
    };
    const auto top = render (1.0f);
    EXPECT_EQ (top, render (0.8f));
    EXPECT_NE (top, render (0.78f));
}

// Filter 3: a sine at one notch's frequency is removed.
TEST (FilterProgram, DoubleNotchRemovesBothFrequencies)
{
    // fA = 60 x 200^p: p = 0.5 gives 848.5 Hz; y = 0 puts the second notch at 60 Hz.
    const float fA = 60.0f * std::pow (200.0f, 0.5f);
    for (float hz : { fA, 60.0f })
    {
        auto fx = makeEngine (4, 2);
        const auto in = fxtest::sine (hz, 48000.0f, 96000);
        float peak = 0.0f;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float out = fx->process (in[i], 0.5f, 0.0f, 0.5f);
            if (i > 80000)
                peak = std::max (peak, std::fabs (out));
        }
        EXPECT_LT (peak, 0.01f) << hz;
    }
}

// ---- Pitch Shifter --------------------------------------------------------------

// Harmonizer voices in whole semitones: (p - 0.5) x 24 rounded half away from
// zero. The shifters' first phase step shows the ratio 2^(semitones / 12).
TEST (PitchShifterProgram, HarmonizerRoundsToSemitones)
{
    const struct
    {
        float x, y;
        int semi1, semi2;
    } cases[] = {
        { 0.52f, 0.5f, 0, 0 },   // 0.48 rounds to 0
        { 0.53f, 0.5f, 1, 0 },   // 0.72 rounds to 1
        { 0.47f, 0.5f, -1, 0 },  // -0.72 rounds to -1
        { 0.0f, 1.0f, -12, 12 }, // an octave down and an octave up
        { 1.0f, 1.01f, 12, 12 }, // the right side's y of 1.01 still rounds to 12
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        auto fx = makeEngine (6, 2);
        fx->process (0.3f, c.x, c.y, 1.0f);
        for (auto [phase, semi] :
             { std::pair{ fx->shifter1.phase, c.semi1 }, std::pair{ fx->shifter2.phase, c.semi2 } })
        {
            double expected = (1.0 - std::exp2 (semi / 12.0)) / 2160.0;
            expected -= std::floor (expected);
            const double distance = std::fabs (phase - expected);
            EXPECT_LT (std::min (distance, 1.0 - distance), 1.0e-6) << semi;
        }
    }
}

// Pitch Shifter 1 and 2 with z = 1 and x = y = 0 pass the input unchanged;
// z = 0 with both levels at 0 is silent.
TEST (PitchShifterProgram, DirectPathAlone)
{
    for (int program : { 0, 1 })
        for (float z : { 1.0f, 0.0f })
        {
            auto fx = makeEngine (6, program);
            fxtest::Noise noise;
            for (int i = 0; i < 20000; ++i)
            {
                const float in = noise.next();
                ASSERT_NEAR (fx->process (in, 0.0f, 0.0f, z), in * z, 1.0e-6f) << program << " " << i;
            }
        }
}

// ---- Infinity -------------------------------------------------------------------

// Infinity 1: the pre-delay is 5 ms at p = 0 and 405 ms at p = 1 (unmodulated
// at y = 0); the reverb's shortest line adds 3128 samples.
TEST (InfinityProgram, PreDelayIntoTheReverb)
{
    const struct
    {
        float p;
        int first;
    } cases[] = { { 0.0f, 240 + 3128 }, { 1.0f, 19440 + 3128 } };
    for (const auto& c : cases)
    {
        auto fx = makeEngine (7, 0);
        int first = -1;
        for (int i = 0; i < 30000 && first < 0; ++i)
            if (fx->process (i == 0 ? 1.0f : 0.0f, c.p, 0.0f, 0.5f) != 0.0f)
                first = i;
        EXPECT_EQ (first, c.first) << c.p;
    }
}

// Infinity 3 with z = 0 at 48 kHz: a comb period of 1200 samples (40 Hz); y = 0
// reads a quarter of it, y = 1 all of it. Each pass saturates 0.6 x the echo.
TEST (InfinityProgram, CombPeriod)
{
    for (auto [y, delay] : { std::pair{ 0.0f, 300 }, std::pair{ 1.0f, 1200 } })
    {
        auto fx = makeEngine (7, 2);
        std::vector<float> out;
        for (int i = 0; i < 2 * delay + 10; ++i)
            out.push_back (fx->process (i == 0 ? 1.0f : 0.0f, 0.0f, y, 0.0f));
        for (int i = 0; i < (int) out.size(); ++i)
        {
            float expected = 0.0f;
            if (i == delay)
                expected = 1.0f;
            else if (i == 2 * delay)
                expected = nv::fastTanh (0.6f);
            ASSERT_NEAR (out[(size_t) i], expected, 1.0e-3f) << "y " << y << " sample " << i;
        }
    }
}

// ---- String Ringer --------------------------------------------------------------

// String Ringer 3 after a program change: the glide starts at 0 and moves
// towards the first target (50 x 2^(2p) Hz before any random step) with
// 0.02p + 0.0005 per sample.
TEST (StringRingerProgram, GlideStartsFromZero)
{
    for (auto [p, first] : { std::pair{ 0.0f, 50.0f * 0.0005f }, std::pair{ 1.0f, 200.0f * 0.0205f } })
    {
        auto fx = makeEngine (8, 2);
        fx->glide = 300.0f;
        fx->reset();
        EXPECT_EQ (fx->glide, 0.0f);
        fx->process (0.5f, p, 0.0f, 1.0f);
        EXPECT_NEAR (fx->glide, first, 1.0e-5f * first) << p;
    }
}

// ---- Digital --------------------------------------------------------------------

// The hold period is trunc(rate / max(rate, 100)) with rate 400 x 60^(1 - p):
// 2 samples at p = 0 and 120 at p = 1 at 48 kHz; 44.1 kHz at p = 0 gives 1.8
// and holds every sample.
TEST (DigitalProgram, HoldPeriods)
{
    const struct
    {
        float rate, p;
        int period;
    } cases[] = { { 48000.0f, 0.0f, 2 }, { 48000.0f, 1.0f, 120 }, { 44100.0f, 0.0f, 1 } };
    for (const auto& c : cases)
        for (int program : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << c.rate << " p " << c.p << " program " << program);
            auto fx = makeEngine (10, program, c.rate);
            int last = 0, captures = 0;
            for (int i = 1; i <= 2400; ++i)
            {
                fx->process (0.1f, c.p, 0.0f, 0.0f);
                if (fx->holdCounter == 0)
                {
                    ASSERT_EQ (i - last, c.period) << i;
                    last = i;
                    ++captures;
                }
            }
            EXPECT_EQ (captures, 2400 / c.period);
        }
}

// Held values are multiples of 1/24 within +-1; a gain of 7 (z = 1) saturates
// loud input to exactly +-1.
TEST (DigitalProgram, HeldValuesAreQuantisedTo24Steps)
{
    auto fx = makeEngine (10, 2);
    fxtest::Noise noise;
    bool reachedTop = false, reachedBottom = false;
    for (int i = 0; i < 48000; ++i)
    {
        const float out = fx->process (noise.next(), 0.0f, 0.0f, 1.0f);
        const float steps = out * 24.0f;
        ASSERT_NEAR (steps, std::round (steps), 1.0e-4f) << i;
        ASSERT_LE (std::fabs (out), 1.0f);
        reachedTop = reachedTop || out == 1.0f;
        reachedBottom = reachedBottom || out == -1.0f;
    }
    EXPECT_TRUE (reachedTop);
    EXPECT_TRUE (reachedBottom);
}

// ---- Generator ------------------------------------------------------------------

// Generator 3 takes the low-pass up to and including z = 0.5.
TEST (GeneratorProgram, FilteredNoiseSwitchesAboveHalfZ)
{
    auto render = [] (float z)
    {
        auto fx = makeEngine (11, 2);
        std::vector<float> out;
        for (int i = 0; i < 4800; ++i)
            out.push_back (fx->process (0.5f, 0.3f, 0.3f, z));
        return out;
    };
    const auto lowPass = render (0.0f);
    EXPECT_EQ (render (0.5f), lowPass);
    EXPECT_NE (render (0.51f), lowPass);
}

// ---- Ochre ----------------------------------------------------------------------

// Ochre 1 with z = 0: the threshold is 0.02. One loud sample starts a countdown
// of trunc(G) = 14400 (G = 0.3 s at p = 0); it counts down once on the trigger
// sample, so the gate stays open while it is positive, through 14398 samples
// after the trigger. A second loud sample during the countdown does not
// restart it, nor does the trigger restart the grain cycle.
TEST (OchreProgram, TriggeredGateCountdown)
{
    auto fx = makeEngine (12, 0);
    for (int i = 0; i < 30000; ++i)
        ASSERT_EQ (fx->process (0.01f, 0.0f, 0.0f, 0.0f), 0.0f) << i; // below the threshold
    const float countBefore = fx->grainCount;
    fx->process (1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (fx->gateCountdown, 14399);
    EXPECT_EQ (fx->grainCount, countBefore + 1.0f);

    int open = 0;
    for (int j = 1; j <= 14398; ++j)
    {
        const float out = fx->process (j == 5000 ? 1.0f : 0.01f, 0.0f, 0.0f, 0.0f);
        ASSERT_EQ (fx->gateCountdown, 14399 - j) << j;
        open += out != 0.0f ? 1 : 0;
    }
    EXPECT_GT (open, 14000); // only the grain envelope's zero may silence it
    for (int j = 0; j < 2000; ++j)
        ASSERT_EQ (fx->process (0.01f, 0.0f, 0.0f, 0.0f), 0.0f) << j;
}

// The threshold is 0.5z^2 + 0.02: 0.52 at z = 1.
TEST (OchreProgram, TriggerThreshold)
{
    for (auto [level, opens] : { std::pair{ 0.5f, false }, std::pair{ 0.53f, true } })
    {
        auto fx = makeEngine (12, 1);
        fx->process (level, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ (fx->gateCountdown > 0, opens) << level;
    }
}

// Ochre 3 has no gate: quiet input plays from the second grain on.
TEST (OchreProgram, UntriggeredProgramAlwaysPlays)
{
    auto fx = makeEngine (12, 2);
    float peak = 0.0f;
    for (int i = 0; i < 2 * 4800 + 100; ++i) // p = 0: grains of 4800 samples
        peak = std::max (peak, std::fabs (fx->process (0.001f, 0.0f, 0.0f, 0.0f)));
    EXPECT_GT (peak, 0.0009f);
}

// Grain length by program: key 37 (Ochre 2) uses 0.4p + 0.05 s, 2400 samples
// at p = 0; the position wraps to 0 after G calls.
TEST (OchreProgram, GrainLengthPerProgram)
{
    const struct
    {
        int cartridge, program;
        float p;
        int length;
    } cases[] = {
        { 12, 1, 0.0f, 2400 },  // key 37
        { 12, 1, 1.0f, 21600 }, // 0.45 s
        { 12, 2, 0.0f, 4800 },  // 0.1 s
        { 11, 4, 0.0f, 4800 },  // key 37 reached with program 4 runs the untriggered form
        { 12, 0, 0.5f, 52800 }, // 1.1 s
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cartridge << "/" << c.program << " p " << c.p);
        auto fx = makeEngine (c.cartridge, c.program);
        for (int i = 1; i < c.length; ++i)
            fx->process (0.0f, c.p, 0.0f, 0.0f);
        EXPECT_EQ (fx->grainCount, (float) (c.length - 1));
        fx->process (0.0f, c.p, 0.0f, 0.0f);
        EXPECT_EQ (fx->grainCount, 0.0f);
    }
}

} // namespace
