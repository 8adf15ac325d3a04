// The noise drone voice, measured from what it renders.

#include "SignalMeter.h"
#include "engine/EmberVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Sub-step rate for every test below that does not pass its own; render and the frequency meters
// read the same value.
constexpr float kRate = 48000.0f;

// A voice with HOLD on, tone only, no FM or AM.
nv::EmberVoice makeVoice (float rate = kRate)
{
    nv::EmberVoice v;
    v.prepare (rate, 0);
    v.hold = true;
    v.fmOn = false;
    v.amOn = false;
    v.noiseMix = 0.0f;
    // Every test keeps the same order: set the knobs, call updateBlock, and only then call
    // process.
    v.updateBlock();
    return v;
}

struct Rendered
{
    // One entry per sub-step in both vectors, so audio[i] and modOut[i] describe the same step.
    std::vector<float> audio, modOut;
};

Rendered render (nv::EmberVoice& v, double seconds, float gate = 0.0f, float fm = 0.0f)
{
    Rendered r;
    // The count truncates: 0.01 s at 48 kHz gives 480 sub-steps.
    const size_t n = (size_t) (seconds * v.rate);
    r.audio.resize (n);
    r.modOut.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The S&H input and clock stay at 0, so no clock rise happens; modOut is read after
        // process, so it is that step's value.
        r.audio[i] = v.process (gate, fm, 0.0f, 0.0f);
        r.modOut[i] = v.modOut;
    }
    return r;
}

// Rises of the 0/12 V modulator square: one per period.
double modulatorFrequency (const std::vector<float>& modOut, double rate)
{
    std::vector<double> rises;
    for (size_t i = 1; i < modOut.size(); ++i)
        if (modOut[i - 1] < 6.0f && modOut[i] > 6.0f)
            rises.push_back ((double) i);
    return nvtest::rateOfEvents (rises, rate);
}

TEST (EmberVoice, ModulatorRates)
{
    // At every sub-step rate: the slowest modulator advances by only 5e-7 per
    // sub-step at 4x 48 kHz.
    const struct
    {
        float knob;
        bool x10;
        double hz;
        double seconds;
    } cases[] = {
        { 0.0f, false, 0.1, 100.0 }, { 1.0f, false, 30.0, 20.0 }, { 0.0f, true, 1.0, 40.0 }, { 1.0f, true, 300.0, 10.0 },
    };
    // Each of the four rate cases runs at three sub-step rates and must land within 1e-4 of its
    // frequency; at 0.1 Hz for 100 s that is about ten rises.
    for (const float rate : { 48000.0f, 96000.0f, 192000.0f })
        for (const auto& c : cases)
        {
            auto v = makeVoice (rate);
            v.modRate = c.knob;
            v.x10 = c.x10;
            v.updateBlock();
            const auto r = render (v, c.seconds);
            for (float m : r.modOut)
                ASSERT_TRUE (m == 0.0f || m == 12.0f);
            EXPECT_NEAR (modulatorFrequency (r.modOut, rate), c.hz, c.hz * 1.0e-4)
                << "sub-step rate " << rate << " rate knob " << c.knob << " x10 " << c.x10;
        }
}

TEST (EmberVoice, ToneRangesFromRenderedAudio)
{
    const struct
    {
        float pitch;
        bool hi;
        float fmVolts;
        double hz;
    } cases[] = {
        { 0.0f, false, 0.0f, 16.35 },
        { 1.0f, false, 0.0f, 1046.5 },
        { 0.0f, true, 0.0f, 130.81 },
        { 1.0f, true, 0.0f, 2637.0 },
        // 5 V at the FM input is one octave, with the FM switch off.
        { 0.0f, false, 5.0f, 32.7 },
        { 0.5f, false, 5.0f, 2.0 * 16.35 * std::exp2 (3.000069) },
        { 0.5f, false, -5.0f, 0.5 * 16.35 * std::exp2 (3.000069) },
    };
    // Pitch 0.5 sits 3.000069 octaves above the 16.35 Hz bottom, and plus or minus 5 V at the FM
    // input doubles or halves that.
    for (const auto& c : cases)
    {
        auto v = makeVoice();
        v.pitch = c.pitch;
        v.hiRange = c.hi;
        v.updateBlock();
        // Gate stays at 0; the HOLD set by makeVoice still lets the tone sound.
        const auto r = render (v, 30.0, 0.0f, c.fmVolts);
        EXPECT_NEAR (nvtest::crossingFrequency (r.audio, kRate), c.hz, c.hz * 1.0e-4)
            << "pitch " << c.pitch << " hi " << c.hi << " fm " << c.fmVolts << " V";
    }
}

TEST (EmberVoice, ToneIsClampedToItsRange)
{
    // Far below 1 Hz and far above 0.45 of the rate, the tone stops at both.
    for (const auto& c : { std::pair<float, double> { -15.0f, 1.0 }, { 15.0f, 0.45 * 8000.0 } })
    {
        // At 8 kHz the upper limit is 0.45 x 8000 = 3600 Hz.
        auto v = makeVoice (8000.0f);
        v.pitch = c.first < 0.0f ? 0.0f : 1.0f;
        v.hiRange = c.first > 0.0f;
        v.fmOn = true;
        v.fmAmount = 1.0f;
        v.modRate = 0.0f; // the first 5 s are the square's high half
        v.divider = 0.0f;
        v.updateBlock();
        // Smoother and phase are preset so the square is already settled in the half matching the
        // sign: 0 and phase 0.5 for the low half, 1 and phase 0 for the high half.
        v.modSmooth = c.first < 0.0f ? 0.0f : 1.0f;
        v.modPhase = c.first < 0.0f ? 0.5 : 0.0;
        // Four seconds stays inside the square's first 5 s half, so the preset half never flips.
        const auto r = render (v, 4.0, 0.0f, c.first);
        EXPECT_NEAR (nvtest::crossingFrequency (r.audio, 8000.0), c.second, c.second * 1.0e-3) << "fm " << c.first;
    }
}

TEST (EmberVoice, FmSweepsFourOctavesAndTheDividerGlides)
{
    // Divider 0 (0.4 ms): the tone sits 4 octaves up while the square is high
    // and 4 down while it is low. The square starts high for 5 s at 0.1 Hz.
    auto v = makeVoice();
    v.fmOn = true;
    v.fmAmount = 1.0f;
    v.divider = 0.0f;
    v.modRate = 0.0f;
    v.pitch = 0.5f;
    v.updateBlock();
    const double centre = 16.35 * std::exp2 (3.000069);
    const auto r = render (v, 10.0);
    // The high window starts 0.1 s in, long past the 0.4 ms glide, and the low window starts 1 s
    // after the edge at 5 s; the low tone (about 8 Hz) gives fewer crossings, hence the looser
    // tolerance.
    const std::vector<float> high (r.audio.begin() + 4800, r.audio.begin() + 4 * 48000);
    const std::vector<float> low (r.audio.begin() + 6 * 48000, r.audio.begin() + 9 * 48000);
    EXPECT_NEAR (nvtest::crossingFrequency (high, kRate), centre * 16.0, centre * 16.0 * 2.0e-4);
    EXPECT_NEAR (nvtest::crossingFrequency (low, kRate), centre / 16.0, centre / 16.0 * 2.0e-3);

    // Divider 1: a 350.4 ms time constant from the square's edge.
    const struct
    {
        float divider;
        double tau;
    } glides[] = { { 1.0f, 0.3504 }, { 0.5f, 0.0879 }, { 0.0f, 0.0004 } };
    for (const auto& g : glides)
    {
        auto s = makeVoice();
        s.divider = g.divider;
        s.modRate = 0.0f;
        s.updateBlock();
        // One time constant in sub-steps, e.g. 0.3504 x 48000 = 16819; a smoother going from 0
        // toward 1 then reads about 0.632.
        const long steps = std::lround (g.tau * kRate);
        render (s, (double) steps / kRate);
        EXPECT_NEAR (s.modSmooth, 1.0 - std::exp (-(double) steps / (g.tau * kRate)), 1.0e-3) << "divider " << g.divider;
    }
}

TEST (EmberVoice, AmChopsTheToneAtTheModulatorRate)
{
    auto v = makeVoice();
    v.amOn = true;
    // At 30 Hz and 48 kHz one period is 1600 sub-steps.
    v.modRate = 1.0f; // 30 Hz: 800 samples high, 800 low
    v.pitch = 1.0f;
    v.updateBlock();
    const auto r = render (v, 1.0);
    double highEnergy = 0.0, lowEnergy = 0.0;
    for (size_t i = 0; i < r.audio.size(); ++i)
        (r.modOut[i] > 6.0f ? highEnergy : lowEnergy) += (double) r.audio[i] * r.audio[i];
    // The fixed 0.02 smoother follows within about 50 sub-steps of each edge.
    EXPECT_GT (highEnergy, 10.0 * lowEnergy);
    // Mean power over the 24000 high-half sub-steps must reach 80% of a plus or minus 0.45
    // square's 0.2025.
    EXPECT_GT (highEnergy / (0.5 * 48000.0), 0.8 * 0.45 * 0.45);
}

TEST (EmberVoice, NoiseCrossfadesAgainstTheTone)
{
    // Output = (noise * mix * 1.2 + tone * (1 - 0.6 mix)) * 0.45: take the
    // noise back out and the tone must be the +-1 square between its edges.
    for (const float mix : { 0.0f, 0.5f, 1.0f })
    {
        auto v = makeVoice();
        v.noiseMix = mix;
        v.pitch = 0.0f;
        v.updateBlock();
        int squareSamples = 0;
        for (int i = 0; i < 48000; ++i)
        {
            const float out = v.process (0.0f, 0.0f, 0.0f, 0.0f);
            // Inverting the mix formula: at mix 0.5, divide by 0.45, subtract noise x 0.6, then
            // divide by 0.7.
            const float tone = (out / 0.45f - v.noise * mix * 1.2f) / (1.0f - 0.6f * mix);
            const float p = v.tonePhase;
            // Phases within 0.01 of 0, 0.5 or 1 hold the square's edges and are skipped; that
            // drops about 4% of 48000, leaving about 46000, above the 40000 floor.
            if (std::fabs (p - 0.5f) > 0.01f && p > 0.01f && p < 0.99f)
            {
                ASSERT_NEAR (std::fabs (tone), 1.0f, 1.0e-4f) << "mix " << mix;
                ++squareSamples;
            }
        }
        EXPECT_GT (squareSamples, 40000);
    }
}

TEST (EmberVoice, NoiseFollowsItsSeed)
{
    // White noise in [-1, 1), the xorshift sequence of 13107 (drone 3) or 26214 (drone 6).
    for (int slot = 0; slot < 2; ++slot)
    {
        auto v = makeVoice();
        v.prepare (kRate, slot);
        // The seed follows the slot given to prepare; the loop replays xorshift shifts 13, 17, 5
        // and expects each noise value to be the state read as signed and divided by 2^31.
        uint32_t s = slot == 0 ? 13107u : 26214u;
        double sum = 0.0, sumSq = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            v.process (0.0f, 0.0f, 0.0f, 0.0f);
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            ASSERT_EQ (v.noise, (float) (int32_t) s / 2147483648.0f);
            sum += v.noise;
            sumSq += (double) v.noise * v.noise;
        }
        EXPECT_NEAR (sum / 48000.0, 0.0, 0.02);
        // A uniform value on [-1, 1) has mean 0 and mean square 1/3.
        EXPECT_NEAR (sumSq / 48000.0, 1.0 / 3.0, 0.02);
    }
}

TEST (EmberVoice, SampleAndHoldTakesOneSamplePerClockRise)
{
    const struct
    {
        float clock, in;
        bool sampled;
        float held;
    } steps[] = {
        { 0.0f, 3.0f, false, 0.0f },  { 2.0f, 3.0f, true, 3.0f },   { 2.0f, 4.0f, false, 3.0f },
        { 9.0f, 4.0f, false, 3.0f },  { 1.5f, 2.0f, false, 3.0f },  { 1.51f, 9.0f, true, 5.0f }, // 9 V holds 5 V
        { 0.0f, -9.0f, false, 5.0f }, { 12.0f, -9.0f, true, -5.0f }, { 12.0f, 1.0f, false, -5.0f },
        { -3.0f, 1.0f, false, -5.0f }, { 1.6f, -2.5f, true, -2.5f },
    };
    // The table shows a clock at 1.5 V counts as low and 1.51 V as high, and an input beyond plus
    // or minus 5 V is held as plus or minus 5 V.
    auto v = makeVoice();
    int step = 0;
    for (const auto& s : steps)
    {
        v.process (0.0f, 0.0f, s.in, s.clock);
        EXPECT_EQ (v.sampled, s.sampled) << "step " << step;
        EXPECT_EQ (v.shOut, s.held) << "step " << step;
        ++step;
    }
}

TEST (EmberVoice, EnvelopeMatchesTheClassicDrones)
{
    const struct
    {
        float gate;
        bool opens;
    } gates[] = { { 1.0f, false }, { 1.01f, true }, { 0.0f, false } };
    // A gate of exactly 1 V stays closed and 1.01 V opens; with attack 0 an open gate lifts env
    // past 0.5 within 10 ms.
    for (const auto& g : gates)
    {
        auto v = makeVoice();
        v.hold = false;
        v.attack = 0.0f;
        v.updateBlock();
        render (v, 0.01, g.gate);
        EXPECT_EQ (v.env > 0.5f, g.opens) << "gate " << g.gate;
    }

    // Starting from a level of 1, after one time constant (3.2 s with longRelease 0, 12 s with 1)
    // env should read e^-1, about 0.368.
    for (const auto& c : { std::pair<float, double> { 0.0f, 3.2 }, { 1.0f, 12.0 } })
    {
        auto v = makeVoice();
        v.hold = false;
        v.release = 1.0f;
        v.longRelease = c.first;
        v.updateBlock();
        v.envState = 1.0f;
        render (v, c.second);
        EXPECT_NEAR (v.env, std::exp (-1.0), 2.0e-3) << "tau " << c.second;
    }

    // HOLD: the output ignores the envelope, which still rises.
    auto held = makeVoice();
    held.attack = 1.0f;
    held.updateBlock();
    // The gate is 0 here, yet env still rises above 0; an RMS of 0.45 is the full-level square.
    const auto r = render (held, 0.1);
    EXPECT_NEAR (nvtest::rms (r.audio, 0, r.audio.size()), 0.45, 0.02);
    EXPECT_GT (held.env, 0.0f);
    EXPECT_LT (held.env, 0.05f);

    // A rising gate with the level at 0.999 or more stays in sustain.
    auto top = makeVoice();
    top.hold = false;
    top.envState = 0.9992f;
    // A 10 V gate for 10 ms leaves a level of 0.9992 exactly unchanged.
    render (top, 0.01, 10.0f);
    EXPECT_FLOAT_EQ (top.env, 0.9992f);
}

TEST (EmberVoice, OutputStaysBoundedAtEveryExtreme)
{
    for (const float fm : { -15.0f, 0.0f, 15.0f })
        for (const bool am : { false, true })
        {
            // Every knob at maximum with 15 V inputs; at mix 1 the output is at most (1.2 + 0.4) x
            // 0.45, which gives the 1.6 in the bound.
            auto v = makeVoice (192000.0f);
            v.fmOn = true;
            v.amOn = am;
            v.fmAmount = 1.0f;
            v.modRate = 1.0f;
            v.x10 = true;
            v.pitch = 1.0f;
            v.hiRange = true;
            v.noiseMix = 1.0f;
            v.updateBlock();
            for (int i = 0; i < 192000; ++i)
            {
                const float s = v.process (10.0f, fm, 15.0f, (i / 100) % 2 ? 10.0f : 0.0f);
                ASSERT_TRUE (std::isfinite (s));
                ASSERT_LE (std::fabs (s), 1.6f * 0.45f * 1.01f);
                ASSERT_LE (std::fabs (v.shOut), 5.0f);
            }
        }
}

} // namespace
