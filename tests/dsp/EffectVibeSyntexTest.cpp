// Vibe (cartridge 5) and Syntex-1 (cartridge 9) through what a player hears:
// the rate at which the phaser's and the flanger's sweep moves a steady tone,
// and Syntex-1's chop rate and depth and its sub-octave.

#include "EffectTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A 1 kHz tone through one program for the given seconds, the first second
// (the sweep settling) left out; its level in 1 ms windows (48 samples, one
// period of the tone), mean removed.
std::vector<float> sweptLevel (int cartridge, int program, float x, float y, float z, double seconds)
{
    auto fx = fxtest::makeEngine (cartridge, program, kRate);
    const auto tone = fxtest::sine (1000.0f, kRate, (int) (seconds * kRate), 0.5f);
    std::vector<float> out;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        const float o = fx->process (tone[i], x, y, z);
        if (i >= (size_t) kRate)
            out.push_back (o);
    }
    auto level = windowRms (out, 48);
    const float mean = std::accumulate (level.begin(), level.end(), 0.0f) / (float) level.size();
    for (auto& v : level)
        v -= mean;
    return level;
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
// (v + input) / 2 with feedback 0.5 v at 1 kHz.
TEST (VibeProgram, FlangerWithoutDepthIsAFixedComb)
{
    for (const float y : { 0.0f, 1.0f })
    {
        const auto level = sweptLevel (5, 1, 0.0f, y, 0.0f, 2.0);
        const auto [lo, hi] = std::minmax_element (level.begin(), level.end());
        EXPECT_LT (*hi - *lo, 1.0e-3f) << "y " << y;
    }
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
