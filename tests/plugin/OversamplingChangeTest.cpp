#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

namespace
{

struct ProcessorRig
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor;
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
    auto& engine = rig.processor.engine;
    rig.processor.prepareToPlay (48000.0, 256);
    ASSERT_EQ (engine.oversampling, 2); // "2x" by default
    const uint32_t prepared = engine.prepareCount;

    for (int i = 0; i < 4; ++i)
        rig.block();
    EXPECT_EQ (engine.prepareCount, prepared);

    struct Step
    {
        float quality;
        int factor;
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
            if (i == 0 && s.resets)
                ++expected;
            EXPECT_EQ (engine.prepareCount, expected) << "quality " << s.quality << " block " << i;
        }
        EXPECT_EQ (engine.oversampling, s.factor);
        EXPECT_FLOAT_EQ (engine.osRate, 48000.0f * (float) s.factor);
    }
}

} // namespace
