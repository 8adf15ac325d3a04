#pragma once

// Plays a preset through the real processor with its demo gestures, the way
// the bank report and the factory preset tests hear it.

#include "BankMeasure9.h"

#include <juce_core/juce_core.h>

namespace nv
{

struct BankPlayOptions9
{
    double seconds = 20.0;   // length of the render
    double releaseAt = 10.0; // every key and note is let go here at the latest
    double sampleRate = 48000.0;
    int oversampling = 2; // 1, 2 or 4
    int blockSize = 512;
};

// Renders the preset object `json` (a factory or user preset with optional
// "demoKeys", "demoNotes" and "demoMoves") into `out`. Keys and notes still
// held at `releaseAt` are let go there; the release is the last gesture (key,
// note or move). A preset without any gesture plays itself and has no
// release. False, with a message, when the demo gestures do not read.
bool playPreset9 (const juce::var& json, const juce::File& userPresetFolder, const BankPlayOptions9& options,
                  BankRender9& out, juce::String& error);

} // namespace nv
