// Vibe (cartridge 5) and Syntex-1 (cartridge 9) through what a player hears:
// the rate at which the phaser's and the flanger's sweep moves a steady tone,
// and Syntex-1's chop rate and depth and its sub-octave.

#include "EffectTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;

// RMS of each window of the given length.
std::vector<float> windowRms (const std::vector<float>& x, int window)
{
    std::vector<float> rms;
    for (size_t start = 0; start + (size_t) window <= x.size(); start += (size_t) window)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += (double) x[start + (size_t) i] * x[start + (size_t) i];
        rms.push_back ((float) std::sqrt (sum / window));
    }
    return rms;
}

// A tone of amplitude 0.5 through one program for the given seconds; the
// output from the second second on (the first is left to settle).
std::vector<float> toneThrough (int cartridge, int program, float x, float y, float z, float hz, double seconds)
{
    auto fx = fxtest::makeEngine (cartridge, program, kRate);
    const auto tone = fxtest::sine (hz, kRate, (int) (seconds * kRate), 0.5f);
    std::vector<float> out;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        const float o = fx->process (tone[i], x, y, z);
        if (i >= (size_t) kRate)
            out.push_back (o);
    }
    return out;
}

// A 1 kHz tone's level in 1 ms windows (48 samples, one period of the tone),
// mean removed.
std::vector<float> sweptLevel (int cartridge, int program, float x, float y, float z, double seconds)
{
    auto level = windowRms (toneThrough (cartridge, program, x, y, z, 1000.0f, seconds), 48);
    const float mean = std::accumulate (level.begin(), level.end(), 0.0f) / (float) level.size();
    for (auto& v : level)
        v -= mean;
    return level;
}

// A steady tone's level in windows of `window` samples, relative to the
// input's RMS.
std::vector<double> gainsOverTime (int cartridge, int program, float x, float y, float z, float hz, double seconds,
                                   int window)
{
    std::vector<double> gains;
    for (const float rms : windowRms (toneThrough (cartridge, program, x, y, z, hz, seconds), window))
        gains.push_back (rms / (0.5 / std::sqrt (2.0)));
    return gains;
}

using Complex = std::complex<double>;

Complex unitDelay (double hz) { return std::polar (1.0, -2.0 * 3.14159265358979323846 * hz / kRate); }

// The phaser's gain at `hz` for a fixed coefficient a: six first-order
// all-passes (z^-1 - a) / (1 - a z^-1) in series, their output fed back 0.6
// a sample later, the result averaged with the input.
double phaserGain (double a, double hz)
{
    const Complex d = unitDelay (hz);
    const Complex chain = std::pow ((d - a) / (1.0 - a * d), 6);
    const Complex o = chain / (1.0 - 0.6 * d * chain);
    return std::abs ((o + 1.0) * 0.5);
}

// The flanger's gain at `hz` without depth: the line written first with
// input + 0.5 v (v of the sample before), read 0.0004 * 48000 = 19.2 samples
// back (delay 1 = the sample just written: 18 and 19 samples blended 0.8 /
// 0.2), averaged with the input.
double flangerGain (double hz)
{
    const Complex d = unitDelay (hz);
    const Complex read = 0.8 * std::pow (d, 18) + 0.2 * std::pow (d, 19);
    const Complex v = read / (1.0 - 0.5 * d * read);
    return std::abs ((v + 1.0) * 0.5);
}

} // namespace

// The phaser sweeps at 4 y + 0.05 Hz and the flangers at 3 y + 0.05 Hz: the
// level of a steady 1 kHz tone repeats with exactly that period.
TEST (VibeProgram, SweepRateFollowsY)
{
    struct Case
    {
        int program;
        float x, y, z;
        double hz;
    };
    const Case cases[] = {
        { 0, 1.0f, 0.5f, 0.0f, 4.0 * 0.5 + 0.05 }, // phaser, full depth, no reverb
        { 0, 1.0f, 1.0f, 0.0f, 4.0 * 1.0 + 0.05 },
        { 1, 1.0f, 0.5f, 0.0f, 3.0 * 0.5 + 0.05 }, // flanger
        { 1, 0.6f, 1.0f, 0.0f, 3.0 * 1.0 + 0.05 },
        { 2, 0.5f, 0.7f, 1.0f, 3.0 * 0.7 + 0.05 }, // resonant flanger: depth from z
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "program " << c.program + 1 << " y " << c.y);
        const auto level = sweptLevel (5, c.program, c.x, c.y, c.z, 6.0);
        // Between 0.7 and 1.4 times the expected rate: no other whole period fits.
        const double measured = fxtest::fundamental (level, c.hz * 0.7, c.hz * 1.4, 1000.0);
        EXPECT_NEAR (measured, c.hz, c.hz * 0.01);
    }
}

// Without depth the flanger is a fixed 0.4 ms comb: a steady tone keeps a
// steady level whatever the rate, and the level is that of the comb
// (v + input) / 2 with feedback 0.5 v: 0.274 at 1 kHz, 0.987 at 300 Hz and
// 1.465 near its first peak (2.5 kHz, where the loop of 19.2 samples is one
// period; the blend of the two read slots keeps it under the ideal 1.5).
TEST (VibeProgram, FlangerWithoutDepthIsAFixedComb)
{
    for (const float y : { 0.0f, 1.0f })
    {
        const auto level = sweptLevel (5, 1, 0.0f, y, 0.0f, 2.0);
        const auto [lo, hi] = std::minmax_element (level.begin(), level.end());
        EXPECT_LT (*hi - *lo, 1.0e-3f) << "y " << y;
    }
    EXPECT_NEAR (flangerGain (1000.0), 0.2738, 1.0e-4);
    EXPECT_NEAR (flangerGain (300.0), 0.9874, 1.0e-4);
    EXPECT_NEAR (flangerGain (2500.0), 1.4653, 1.0e-4);
    for (const double hz : { 1000.0, 2500.0, 300.0 })
    {
        const auto gains = gainsOverTime (5, 1, 0.0f, 0.5f, 0.0f, (float) hz, 2.0, 48000);
        ASSERT_EQ (gains.size(), 1u);
        EXPECT_NEAR (gains[0], flangerGain (hz), flangerGain (hz) * 0.005) << hz << " Hz";
    }
}

// The phaser's coefficient runs from 0.2 (p = 0: a fixed filter) up to
// 0.2 + 0.75 p, with feedback 0.6: a 1 kHz tone at p = 0 keeps the level of
// the chain at a = 0.2; over one slow sweep at p = 1 (y = 0: 0.05 Hz) the
// level of a 300 Hz tone spans what the chain gives between a = 0.2 and 0.95.
TEST (VibeProgram, PhaserDepthAndFeedbackSetItsLevels)
{
    const auto fixed = gainsOverTime (5, 0, 0.0f, 0.5f, 0.0f, 1000.0f, 2.0, 48000);
    ASSERT_EQ (fixed.size(), 1u);
    EXPECT_NEAR (fixed[0], phaserGain (0.2, 1000.0), 0.005 * phaserGain (0.2, 1000.0));
    EXPECT_NEAR (phaserGain (0.2, 1000.0), 0.6232, 1.0e-4);

    double lo = 1.0e9, hi = 0.0;
    for (int k = 0; k <= 3000; ++k)
    {
        const double g = phaserGain (0.2 + 0.75 * k / 3000.0, 300.0);
        lo = std::min (lo, g);
        hi = std::max (hi, g);
    }
    // Ten periods of the tone per window; a whole sweep (20 s) and a bit.
    const auto swept = gainsOverTime (5, 0, 1.0f, 0.0f, 0.0f, 300.0f, 22.0, 1600);
    const auto [mn, mx] = std::minmax_element (swept.begin(), swept.end());
    EXPECT_NEAR (*mn, lo, lo * 0.03);
    EXPECT_NEAR (*mx, hi, hi * 0.03);
}

// Syntex-1 program 2 chops its filtered square at 10 p + 0.3 Hz between full
// and half level: 5.3 Hz at p = 0.5, 8.3 Hz at p = 0.8. With z the square an
// octave below joins (0.5 z of it), and nothing of it without.
TEST (SyntexProgram, ChopRateDepthAndSubOctave)
{
    constexpr float kTone = 300.0f; // 160 samples a period
    for (const float p : { 0.5f, 0.8f })
    {
        SCOPED_TRACE (testing::Message() << "p " << p);
        auto fx = fxtest::makeEngine (9, 1, kRate);
        const auto tone = fxtest::sine (kTone, kRate, (int) (5.0f * kRate));
        std::vector<float> out;
        for (size_t i = 0; i < tone.size(); ++i)
        {
            const float o = fx->process (tone[i], p, 0.0f, 0.0f);
            if (i >= (size_t) kRate) // the level follower settled
                out.push_back (o);
        }
        const auto level = windowRms (out, 160);

        // Two levels, one half the other.
        auto sorted = level;
        std::sort (sorted.begin(), sorted.end());
        const float low = sorted[sorted.size() / 5], high = sorted[sorted.size() * 4 / 5];
        EXPECT_NEAR (low / high, 0.5f, 0.02f);

        // The chop's period from its rises through the middle level.
        const float middle = 0.75f * high;
        std::vector<double> rises;
        for (size_t w = 1; w < level.size(); ++w)
            if (level[w - 1] < middle && level[w] >= middle)
                rises.push_back ((double) w / kTone);
        ASSERT_GE (rises.size(), 10u);
        const double period = (rises.back() - rises.front()) / (double) (rises.size() - 1);
        EXPECT_NEAR (1.0 / period, 10.0 * p + 0.3, (10.0 * p + 0.3) * 0.01);
    }

    // The sub-octave: with z = 1 the output gains exactly 0.5 z times a
    // +-0.5 square (the level follower is at its clamp of 1), whose runs
    // last half a period of 150 Hz (160 samples) except where the octave-down
    // shifter starts a new grain.
    std::vector<float> outputs[2];
    for (const int z : { 0, 1 })
    {
        auto fx = fxtest::makeEngine (9, 1, kRate);
        const auto tone = fxtest::sine (kTone, kRate, (int) (3.0f * kRate));
        for (size_t i = 0; i < tone.size(); ++i)
        {
            const float o = fx->process (tone[i], 0.5f, 0.0f, (float) z);
            if (i >= (size_t) kRate)
                outputs[z].push_back (o);
        }
    }
    std::vector<int> runs;
    int run = 1;
    float worst = 0.0f;
    for (size_t i = 0; i < outputs[0].size(); ++i)
    {
        const float sub = outputs[1][i] - outputs[0][i];
        worst = std::max (worst, std::abs (std::abs (sub) - 0.25f));
        if (i > 0)
        {
            const float before = outputs[1][i - 1] - outputs[0][i - 1];
            if ((sub > 0.0f) == (before > 0.0f))
                ++run;
            else
            {
                runs.push_back (run);
                run = 1;
            }
        }
    }
    EXPECT_LT (worst, 1.0e-6f);
    ASSERT_GT (runs.size(), 100u);
    std::sort (runs.begin(), runs.end());
    EXPECT_NEAR (runs[runs.size() / 2], 160, 1);
}
