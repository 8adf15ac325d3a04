// Drones played through the processor, as a host would run it.

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Loudest absolute sample and whether every sample was finite, over all blocks rendered in one
// call.
struct BlockLevels
{
    float peak = 0.0f;
    bool finite = true;
};

// Runs the processor for the given number of blocks with no MIDI, folding both channels of each
// block into one result.
BlockLevels renderBlocks (DRV9Processor& p, int blocks, int blockSize = 512)
{
    BlockLevels levels;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // The buffer is reused, so it is zeroed each block and the output holds only what the
        // processor adds.
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = buffer.getSample (ch, i);
                // Once a NaN or infinity appears the flag stays false, and std::fmax skips NaN, so
                // the peak stays from the finite samples.
                levels.finite = levels.finite && std::isfinite (s);
                levels.peak = std::fmax (levels.peak, std::fabs (s));
            }
    }
    return levels;
}

TEST (DroneRender, DroneKeyOneSoundsAndReleasesToSilence)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p { juce::File() }; // no user presets
    p.prepareToPlay (48000.0, 512);
    p.setValue (nv::fx_blend, 0.0f); // the drone alone, without the effector's tails

    // Nothing held and no HOLD: silence from the start.
    const auto idle = renderBlocks (p, 20);
    EXPECT_TRUE (idle.finite);
    EXPECT_LT (idle.peak, 1.0e-5f);

    p.commands().holdDroneKey (0, true);
    // 188 blocks of 512 samples at 48 kHz is 96256 samples, about 2.005 s.
    const auto held = renderBlocks (p, 188); // about 2 s
    EXPECT_TRUE (held.finite);
    EXPECT_GT (held.peak, 0.05f);
    EXPECT_LE (held.peak, 1.0f);
    EXPECT_EQ (p.display().droneEnv (1), 1.0f);
    EXPECT_GT (p.display().droneLight (1), 0.1f);
    EXPECT_TRUE (p.display().droneKeyLit (1));

    p.commands().holdDroneKey (0, false);
    // The first two seconds after release let the envelope decay; only the 10 blocks after them
    // are measured.
    renderBlocks (p, 188);
    const auto tail = renderBlocks (p, 10);
    EXPECT_TRUE (tail.finite);
    EXPECT_LT (tail.peak, 1.0e-5f);
    EXPECT_EQ (p.display().droneEnv (1), 0.0f);
}

TEST (DroneRender, EveryOversamplingFactorStaysInRange)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p { juce::File() }; // no user presets
    p.prepareToPlay (44100.0, 256);
    for (int k = 0; k < 6; ++k)
        p.commands().holdDroneKey (k, true);
    p.setValue (nv::mix_vol3, 1.0f);
    p.setValue (nv::mix_vol10, 1.0f);
    // Each quality setting is expected to give an oversampling factor of 1 << quality: 0 gives 1,
    // 1 gives 2, 2 gives 4.
    for (const float quality : { 0.0f, 1.0f, 2.0f })
    {
        p.setExtValue ("quality", quality);
        const auto levels = renderBlocks (p, 100, 256);
        EXPECT_EQ (p.audioEngine().oversampling, 1 << (int) quality);
        EXPECT_TRUE (levels.finite) << quality;
        EXPECT_GT (levels.peak, 0.05f) << quality;
        EXPECT_LE (levels.peak, 1.0f) << quality;
    }
}

TEST (DroneRender, LaterCableIntoOneInputWins)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p { juce::File() }; // no user presets
    using namespace nv::jk9;
    p.setCables ({ { lfoa_out, d1_cvin, "red" }, { joy_xout, d1_cvin, "blue" }, { d2_env, d3_fmin, "white" } });
    // The table is indexed by input jack and holds the source jack, or -1 when nothing is plugged
    // in.
    EXPECT_EQ (p.cableStore().table()[(size_t) d1_cvin], joy_xout);
    EXPECT_EQ (p.cableStore().table()[(size_t) d3_fmin], d2_env);
    EXPECT_EQ (p.cableStore().table()[(size_t) d2_cvin], -1);

    // A new list replaces the whole set, so the d3_fmin cable from before is gone.
    p.setCables ({ { joy_xout, d1_cvin, "blue" }, { lfoa_out, d1_cvin, "red" } });
    EXPECT_EQ (p.cableStore().table()[(size_t) d1_cvin], lfoa_out);
    EXPECT_EQ (p.cableStore().table()[(size_t) d3_fmin], -1);

    // The engine sees the table at the next block.
    p.prepareToPlay (48000.0, 64);
    renderBlocks (p, 1, 64);
    EXPECT_EQ (p.audioEngine().cableSource[d1_cvin], lfoa_out);
}

} // namespace
