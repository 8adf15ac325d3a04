#pragma once

// A processor whose user preset folder is a fresh temporary folder, so that
// tests never see or touch the user's own presets.

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class TempPresetFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // ctest runs test processes side by side: the folder must be made
        // atomically, or two processes can share one "nonexistent" name.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("drv9-presets-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        folder = juce::File (pattern);
    }

    void TearDown() override
    {
        processor.reset();
        folder.deleteRecursively();
    }

    DRV9Processor& makeProcessor()
    {
        processor = std::make_unique<DRV9Processor> (folder);
        return *processor;
    }

    void writeFile (const juce::String& name, const juce::String& text)
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
    }

    // Plain value of any parameter by id.
    float plain (const juce::String& id) const { return processor->parameterTree().getRawParameterValue (id)->load(); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
    std::unique_ptr<DRV9Processor> processor;
};

// Renders n samples through the processor in host-sized blocks.
inline void renderBlocks (DRV9Processor& p, int numSamples, int block = 512)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples; done += block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}
