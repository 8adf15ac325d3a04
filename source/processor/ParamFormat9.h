#pragma once

// Display text of parameter values: host parameter strings, the panel's value
// read-out, the settings page and the lower bar.

#include "processor/Params9.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace nv
{

// The row's choice labels; empty for a continuous row.
juce::StringArray panelChoices9 (int row);

// Text of a panel row's plain value.
juce::String formatPanel9 (int row, float value);

// Text of a settings row's plain value.
juce::String formatExt9 (const ExtParam& param, float value);

// The plain value of typed text in the units its display text shows ("440 Hz",
// "1.2 kHz", "L30", "2.5 V", "-6 dB", a choice's label, a bare number read in
// the same units), kept within the row's range; nothing when the text does
// not read as a value of the row.
std::optional<float> parsePanel9 (int row, const juce::String& text);
std::optional<float> parseExt9 (const ExtParam& param, const juce::String& text);

} // namespace nv
