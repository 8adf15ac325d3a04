/*
 * Checks that the "quality" setting moves the engine's oversampling factor (0 gives 1x, 1 gives
 * 2x, 2 gives 4x) only at the next processBlock, and that a real change re-prepares the engine
 * exactly once. ProcessorRig owns the processor and one stereo 256-sample buffer, and each block()
 * clears the buffer before processing it. The engine's prepareCount counts re-prepares. An
 * AudioThreadWatch is alive around each block, and the allocation and free counts are read once
 * all the blocks have run.
 */
#include "AudioThreadWatch.h"
#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

namespace
{

struct ProcessorRig
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor { juce::File() }; // no user presets
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;

    void block()
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
};

TEST (OversamplingChange, EachChangeResetsOnceAtTheNextBlockAndOnlyOnAChange)
{
    ProcessorRig rig;
    auto& engine = rig.processor.audioEngine();
    rig.processor.prepareToPlay (48000.0, 256);
    // Establishes the baseline before any quality change, so later counts are measured from it.
    ASSERT_EQ (engine.oversampling, 2); // "2x" by default
    const uint32_t prepared = engine.prepareCount;

    for (int i = 0; i < 4; ++i)
        rig.block();
    EXPECT_EQ (engine.prepareCount, prepared);

    struct Step
    {
        float quality;
        int factor;
        // Setting the same quality twice in a row must not reset the engine, so the repeated steps
        // expect false.
        bool resets;
    } const steps[] = { { 2.0f, 4, true }, { 2.0f, 4, false }, { 0.0f, 1, true }, { 1.0f, 2, true }, { 1.0f, 2, false } };
    uint32_t expected = prepared;
    for (const auto& s : steps)
    {
        rig.processor.setExtValue ("quality", s.quality);
        EXPECT_EQ (engine.prepareCount, expected) << "no reset before the next block";
        for (int i = 0; i < 5; ++i)
        {
            rig.block();
            // Only the first block after a change may re-prepare; the four blocks after it must
            // leave the count alone.
            if (i == 0 && s.resets)
                ++expected;
            EXPECT_EQ (engine.prepareCount, expected) << "quality " << s.quality << " block " << i;
        }
        EXPECT_EQ (engine.oversampling, s.factor);
        // The engine rate is the host rate times the factor, for example 48000 times 4 gives
        // 192000.
        EXPECT_FLOAT_EQ (engine.osRate, 48000.0f * (float) s.factor);
    }
}

// A host may switch the factor while audio runs: the next block re-designs the
// decimators and re-prepares the engine on the audio thread, in storage that
// prepareToPlay sized for every factor. Every step between 1x, 2x and 4x, from
// whichever factor prepareToPlay saw.
TEST (OversamplingChange, AChangeOfFactorOnTheAudioThreadAllocatesNothing)
{
    for (const float preparedAt : { 0.0f, 1.0f, 2.0f })
    {
        ProcessorRig rig;
        rig.processor.setExtValue ("quality", preparedAt);
        rig.processor.prepareToPlay (48000.0, 256);
        // Runs before the counts are reset, so only the factor changes below are measured.
        rig.block();

        drv9test::resetAudioThreadCounts();
        const uint32_t prepared = rig.processor.audioEngine().prepareCount;
        for (const float quality : { 2.0f, 0.0f, 1.0f, 2.0f, 1.0f, 0.0f })
        {
            rig.processor.setExtValue ("quality", quality);
            drv9test::AudioThreadWatch watch;
            rig.block();
        }
        // The six qualities differ from their neighbours, so there are six changes, or five when
        // prepareToPlay already saw quality 2.
        EXPECT_GE (rig.processor.audioEngine().prepareCount, prepared + 5) << "the factor changes reached the engine";
        EXPECT_EQ (drv9test::audioThreadCounts().allocations, 0) << "prepared at quality " << preparedAt;
        EXPECT_EQ (drv9test::audioThreadCounts().frees, 0) << "prepared at quality " << preparedAt;
    }
}

} // namespace
