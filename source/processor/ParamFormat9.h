#pragma once

// Display text of parameter values: host parameter strings, the panel's value
// read-out, the settings page and the lower bar.

#include "processor/Params9.h"

#include <juce_core/juce_core.h>

namespace nv
{

// The row's choice labels; empty for a continuous row.
juce::StringArray panelChoices9 (int row);

// Text of a panel row's plain value.
juce::String formatPanel9 (int row, float value);

// Text of a settings row's plain value.
juce::String formatExt9 (const ExtParam& param, float value);

} // namespace nv
