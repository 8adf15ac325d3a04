// The classic drone voice, measured from what it renders.

#include "SignalMeter.h"
#include "engine/ClassicVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;

// A voice with HOLD on (the envelope does not shape the output), no drift and
// only oscillator `solo` audible (-1: all five).
nv::ClassicVoice makeVoice (float rate = kRate, int solo = -1)
{
    nv::ClassicVoice v;
    v.prepare (rate, 0);
    v.drift = 0.0f;
    v.hold = true;
    for (int i = 0; i < 5; ++i)
        v.mute[i] = solo >= 0 && i != solo;
    v.updateBlock();
    return v;
}

std::vector<float> render (nv::ClassicVoice& v, double seconds, float gate = 0.0f, float cv = 0.0f,
                           float ambient = 0.18f, float shadow = 0.0f)
{
    std::vector<float> out ((size_t) (seconds * v.rate));
    for (auto& s : out)
        s = v.process (gate, cv, ambient, shadow);
    return out;
}

TEST (ClassicVoice, OscillatorFrequenciesFromRenderedAudio)
{
    // VOLT 0 puts the threshold ratio at exactly 0.4, where an oscillator runs
    // at its knob frequency; VOLT 0.15 (the default) slows it to 0.913 of that.
    struct Case
    {
        int osc;
        float tune;
        bool chromatic;
        float volt;
        double hz;
    };
    const Case cases[] = {
        { 0, 0.0f, false, 0.0f, 16.35 },
        { 0, 1.0f, false, 0.0f, 98.0 },
        { 0, 0.5f, false, 0.0f, 28.0245 }, // 1 / (0.5 * 0.050958 + 0.010204)
        { 1, 0.0f, false, 0.0f, 61.74 },
        { 1, 1.0f, false, 0.0f, 196.0 },
        { 2, 0.0f, false, 0.0f, 146.83 },
        { 2, 1.0f, false, 0.0f, 493.88 },
        { 3, 0.0f, false, 0.0f, 329.63 },
        { 3, 1.0f, false, 0.0f, 1046.5 },
        { 4, 0.0f, false, 0.0f, 783.99 },
        { 4, 1.0f, false, 0.0f, 2349.3 },
        // Chromatic snapping: 98.0 Hz is semitone -26, 16.35 Hz is -57.
        { 0, 1.0f, true, 0.0f, 97.99886 },
        { 0, 0.0f, true, 0.0f, 16.35160 },
        // Default VOLT: k = 4.34 / 11.84, pitch x ln 0.4 / ln k = 0.912995.
        { 1, 1.0f, false, 0.15f, 196.0 * 0.912995 },
        { 0, 0.0f, false, 0.15f, 16.35 * 0.912995 },
    };

    // The float phase gathers a rounding bias that grows with rate / frequency
    // (up to 5e-5 at 48 kHz for the lowest oscillators): at 12 kHz it stays
    // below the 1.2e-5 step between 98.0 Hz and its semitone.
    const struct
    {
        float rate;
        double relTolerance;
    } rates[] = { { 12000.0f, 8.0e-6 }, { 48000.0f, 6.0e-5 } };

    for (const auto& r : rates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "rate " << r.rate << " osc " << c.osc + 1 << " tune " << c.tune
                                             << " chromatic " << c.chromatic << " volt " << c.volt);
            auto v = makeVoice (r.rate, c.osc);
            v.tune[c.osc] = c.tune;
            v.chromatic = c.chromatic;
            v.volt = c.volt;
            v.updateBlock();
            const auto out = render (v, 60.0);
            EXPECT_NEAR (nvtest::crossingFrequency (out, r.rate), c.hz, c.hz * r.relTolerance);
        }
}

TEST (ClassicVoice, DefaultVoltSlowsEveryOscillatorByTheSameFactor)
{
    for (int osc = 0; osc < 5; ++osc)
    {
        auto base = makeVoice (kRate, osc);
        base.volt = 0.0f;
        auto slowed = makeVoice (kRate, osc);
        slowed.volt = 0.15f;
        const double ratio = nvtest::crossingFrequency (render (slowed, 20.0), kRate)
                             / nvtest::crossingFrequency (render (base, 20.0), kRate);
        EXPECT_NEAR (ratio, 0.913, 5.0e-4) << "osc " << osc + 1;
    }
}

TEST (ClassicVoice, FullVoltDropsThePitchTowardsTheFloor)
{
    // At VOLT 1 the supply h = 9.6 - 2.6 sag leaves k between its 0.02 floor
    // and 9.6's 0.074: the pitch falls to between 0.234 and 0.35 of the knob.
    auto v = makeVoice (kRate, 0);
    v.tune[0] = 1.0f;
    v.volt = 1.0f;
    v.updateBlock();
    const double hz = nvtest::crossingFrequency (render (v, 30.0), kRate);
    EXPECT_GT (hz, 98.0 * 0.234);
    EXPECT_LT (hz, 98.0 * 0.35);
}

TEST (ClassicVoice, ThresholdRatioKeepsItsFloorWhenTheSupplyCollapses)
{
    struct Case
    {
        float h, k;
    };
    const Case cases[] = {
        { 14.0f, 0.4f },         // VOLT 0
        { 13.34f, 0.366554f },   // VOLT 0.15
        { 9.6f, 0.0740741f },    // VOLT 1, no sag
        { 9.0f, 0.02f },         // numerator 0: floor
        { 5.0f, 0.02f },         // negative ratio: floor
        { 1.5f, 0.02f },         // would divide by zero
        { 1.0f, 0.02f },         // both terms negative: would read 16, capped 0.9
        { -20.0f, 0.02f },       // would read 1.34, capped 0.9
        { -1.0e6f, 0.02f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (nv::ClassicVoice::thresholdRatio (c.h), c.k, 1.0e-6f) << "h = " << c.h;
}

TEST (ClassicVoice, CollapsedSupplyDoesNotLockAShrillPitch)
{
    // Fast oscillators at VOLT 1 at the high oversampled rates: a burst of
    // discharges that pushes h below 1.5 must not send the voice to k = 0.9
    // (8.7 times the knob pitch), where its own discharges would hold it.
    for (const float rate : { 176400.0f, 192000.0f })
    {
        for (const float startSag : { 0.0f, 4.0f, 8.0f, 40.0f })
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " start sag " << startSag);
            auto v = makeVoice (rate, 0);
            for (auto& t : v.tune)
                t = 1.0f;
            v.volt = 1.0f;
            v.updateBlock();
            v.sag = startSag;
            render (v, 1.0);
            const auto out = render (v, 10.0);
            EXPECT_LT (nvtest::crossingFrequency (out, rate), 98.0 * 0.4);
            EXPECT_LT (v.sag, 3.0f);
        }
    }
}

TEST (ClassicVoice, DriftStaysWithinItsRangeAndRefreshesEvery512SubSteps)
{
    auto v = makeVoice();
    v.drift = 1.0f;
    float last[5] {};
    int changes[5] {};
    for (int step = 0; step < 512 * 20; ++step)
    {
        v.process (0.0f, 0.0f, 0.18f, 0.0f);
        for (int i = 0; i < 5; ++i)
        {
            ASSERT_LE (std::fabs (v.driftTarget[i]), 0.006f);
            ASSERT_LE (std::fabs (v.driftValue[i]), 0.006f);
            if (v.driftTarget[i] != last[i])
                ++changes[i];
            last[i] = v.driftTarget[i];
        }
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (changes[i], 20) << "osc " << i + 1;

    auto still = makeVoice();
    render (still, 1.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (still.driftValue[i], 0.0f);
}

TEST (ClassicVoice, DriftScheduleRunsOnUnchangedAcrossTheCounterWrap)
{
    // Hours of running wrap the scheduler; it only matters modulo 512, and
    // 2^32 is a multiple of 512, so a voice just before the wrap must play
    // exactly like one whose counter has the same residue.
    auto wrapping = makeVoice();
    wrapping.drift = 1.0f;
    wrapping.counter = 0xFFFFFFFFu - 5u * 700u;
    auto reference = makeVoice();
    reference.drift = 1.0f;
    reference.counter = wrapping.counter % 512u;

    bool wrapped = false;
    for (int step = 0; step < 512 * 6; ++step)
    {
        const uint32_t before = wrapping.counter;
        ASSERT_EQ (wrapping.process (0.0f, 0.0f, 0.18f, 0.0f), reference.process (0.0f, 0.0f, 0.18f, 0.0f))
            << "step " << step;
        wrapped = wrapped || wrapping.counter < before;
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ (wrapping.driftTarget[i], reference.driftTarget[i]);
    }
    EXPECT_TRUE (wrapped);
    EXPECT_NE (reference.driftTarget[0], 0.0f);
}

float runEnvelope (nv::ClassicVoice& v, float gate, double seconds)
{
    const long steps = std::lround (seconds * v.rate);
    for (long i = 0; i < steps; ++i)
        v.process (gate, 0.0f, 0.18f, 0.0f);
    return v.env;
}

TEST (ClassicVoice, GateOpensAboveOneVolt)
{
    const struct
    {
        float gate;
        bool opens;
    } cases[] = { { 0.0f, false }, { -10.0f, false }, { 1.0f, false }, { 1.01f, true }, { 10.0f, true } };
    for (const auto& c : cases)
    {
        auto v = makeVoice();
        v.hold = false;
        v.attack = 0.0f;
        v.updateBlock();
        EXPECT_EQ (runEnvelope (v, c.gate, 0.01) > 0.5f, c.opens) << "gate " << c.gate << " V";
    }
}

TEST (ClassicVoice, AttackAndReleaseTimeConstants)
{
    // Release: after one time constant the level is e^-1 of where it started.
    // Attack: the level heads for 1.25 and arrives at 1 after tau * ln 5.
    const struct
    {
        float release;
        bool longRelease;
        double tau;
    } releases[] = { { 1.0f, false, 3.2 }, { 1.0f, true, 12.0 }, { 0.0f, false, 0.002 }, { 0.5f, false, 0.08 } };
    for (const auto& c : releases)
    {
        auto v = makeVoice();
        v.hold = false;
        v.release = c.release;
        v.longRelease = c.longRelease ? 1.0f : 0.0f;
        v.updateBlock();
        v.envState = 1.0f;
        EXPECT_NEAR (runEnvelope (v, 0.0f, c.tau), std::exp (-1.0), 2.0e-3) << "tau " << c.tau;
    }

    for (const auto& c : { std::pair<float, double> { 1.0f, 5.0 }, { 0.5f, 0.0707107 } })
    {
        auto v = makeVoice();
        v.hold = false;
        v.attack = c.first;
        v.updateBlock();
        const double arrival = c.second * std::log (5.0);
        EXPECT_LT (runEnvelope (v, 10.0f, arrival * 0.99), 1.0f);
        EXPECT_EQ (runEnvelope (v, 10.0f, arrival * 0.02), 1.0f) << "attack " << c.first;
        EXPECT_FALSE (v.attacking);
    }
}

TEST (ClassicVoice, ReleaseEndsInExactSilence)
{
    auto v = makeVoice();
    v.hold = false;
    v.release = 0.0f;
    v.updateBlock();
    v.envState = 1.0f;
    runEnvelope (v, 0.0f, 0.1);
    EXPECT_EQ (v.env, 0.0f);
    EXPECT_EQ (v.process (0.0f, 0.0f, 0.18f, 0.0f), 0.0f);
}

TEST (ClassicVoice, RisingGateNearTheTopStaysInSustain)
{
    const struct
    {
        float start;
        float after;
    } cases[] = { { 0.9995f, 0.9995f }, { 0.999f, 0.999f }, { 0.99f, 1.0f } };
    for (const auto& c : cases)
    {
        auto v = makeVoice();
        v.hold = false;
        v.attack = 0.0f;
        v.updateBlock();
        v.envState = c.start;
        EXPECT_FLOAT_EQ (runEnvelope (v, 10.0f, 0.01), c.after) << "start " << c.start;
    }
}

TEST (ClassicVoice, HoldBypassesTheEnvelopeOnTheOutput)
{
    // One voice on HOLD from silence, one already sustaining at 1 with its gate
    // on: they sound the same from the first sample, while the HOLD voice's
    // envelope still climbs (and drives its env jack).
    auto held = makeVoice();
    held.attack = 1.0f;
    held.updateBlock();
    auto open = makeVoice();
    open.hold = false;
    open.attack = 1.0f;
    open.updateBlock();
    open.envState = 1.0f;

    float loudest = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        const float a = held.process (0.0f, 0.0f, 0.18f, 0.0f);
        ASSERT_EQ (a, open.process (10.0f, 0.0f, 0.18f, 0.0f));
        loudest = std::fmax (loudest, std::fabs (a));
    }
    EXPECT_GT (loudest, 0.3f);
    EXPECT_GT (held.env, 0.0f);
    EXPECT_LT (held.env, 0.1f);
}

TEST (ClassicVoice, CvLightsTheLedPastPointEightVolts)
{
    const struct
    {
        float cv, amount, led;
    } cases[] = {
        { 0.8f, 1.0f, 0.0f },        // exactly 0.8 V: dark
        { 1.6f, 0.5f, 0.0f },        // 0.8 V after the knob: dark
        { 0.83f, 1.0f, 0.01f },      // (1.66 - 1.6) / 6
        { 2.0f, 0.5f, 0.0666667f },  // 1 V after the knob
        { 5.3f, 1.0f, 1.5f },        // cvTerm 9: saturated
        { 15.0f, 1.0f, 1.5f },
        { -15.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto v = makeVoice();
        v.cvAmount = c.amount;
        v.process (0.0f, c.cv, 0.18f, 0.0f);
        EXPECT_NEAR (v.led, c.led, 1.0e-5f) << "cv " << c.cv << " amount " << c.amount;
    }
}

TEST (ClassicVoice, OrbLightRisesFastAndFadesSlowly)
{
    // Per second, the light moves by 1 - (1 - r * 48000 / rate)^rate of the
    // gap to its target, whatever the rate: r = 0.0045 up, 0.00016 down.
    for (const float rate : { 48000.0f, 192000.0f })
    {
        auto v = makeVoice (rate);
        v.lightState = 1.0f;
        render (v, 0.1, 0.0f, 0.0f, 0.18f, 1.0f); // shadow 1, no LED: target 0
        EXPECT_NEAR (v.light, std::exp (-0.00016 * 4800.0), 2.0e-3) << "rate " << rate;

        auto u = makeVoice (rate);
        render (u, 0.002, 0.0f, 0.0f, 0.5f, 0.0f); // ambient 0.5 from dark
        EXPECT_NEAR (u.light, 0.5 * (1.0 - std::exp (-0.0045 * 96.0)), 2.0e-3) << "rate " << rate;
    }
}

TEST (ClassicVoice, LightSpeedsUpOnlyTheModOscillators)
{
    // Ambient 1 gives m = 0.65: a MOD oscillator runs 1.65 times faster.
    auto plain = makeVoice (kRate, 1);
    plain.volt = 0.0f;
    plain.lightState = 1.0f;
    auto modded = plain;
    modded.mod[1] = true;
    auto other = plain;
    other.mod[3] = true;
    const double base = nvtest::crossingFrequency (render (plain, 10.0, 0.0f, 0.0f, 1.0f), kRate);
    EXPECT_NEAR (base, plain.freq[1], 0.01);
    EXPECT_NEAR (nvtest::crossingFrequency (render (modded, 10.0, 0.0f, 0.0f, 1.0f), kRate) / base, 1.65, 1.0e-3);
    EXPECT_NEAR (nvtest::crossingFrequency (render (other, 10.0, 0.0f, 0.0f, 1.0f), kRate) / base, 1.0, 1.0e-5);
}

TEST (ClassicVoice, AllMutesSilenceTheOutputButTheSupplyStillSags)
{
    auto muted = makeVoice();
    auto playing = makeVoice();
    for (auto* v : { &muted, &playing })
    {
        v->volt = 1.0f;
        for (auto& t : v->tune)
            t = 1.0f;
        v->updateBlock();
    }
    for (auto& m : muted.mute)
        m = true;

    float peakSag = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        ASSERT_EQ (muted.process (10.0f, 0.0f, 0.18f, 0.0f), 0.0f);
        playing.process (10.0f, 0.0f, 0.18f, 0.0f);
        // The muted oscillators load the supply exactly as the audible ones.
        ASSERT_EQ (muted.sag, playing.sag);
        peakSag = std::fmax (peakSag, muted.sag);
    }
    EXPECT_GT (peakSag, 0.3f);
}

TEST (ClassicVoice, OutputStaysBoundedAtEveryExtreme)
{
    for (const float volt : { 0.0f, 1.0f })
        for (const float tune : { 0.0f, 1.0f })
            for (const float cv : { -15.0f, 15.0f })
            {
                auto v = makeVoice (192000.0f);
                v.volt = volt;
                for (int i = 0; i < 5; ++i)
                {
                    v.tune[i] = tune;
                    v.mod[i] = true;
                }
                v.cvAmount = 1.0f;
                v.drift = 1.0f;
                v.updateBlock();
                for (int i = 0; i < 192000; ++i)
                {
                    const float s = v.process (10.0f, cv, 1.0f, 0.0f);
                    ASSERT_TRUE (std::isfinite (s));
                    ASSERT_LE (std::fabs (s), 5.0f * 0.3f * 1.01f);
                }
            }
}

} // namespace
