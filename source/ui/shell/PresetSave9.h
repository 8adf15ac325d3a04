#pragma once

// What the save dialog does with a typed name: refuse it with a reason, ask
// before it replaces a user preset, or save. Kept apart from the dialog
// windows so that every rule is checked without a screen.

#include <juce_core/juce_core.h>

class DRV9Processor;

namespace nv
{

struct SaveCheck9
{
    enum Outcome
    {
        refuse,          // the name cannot be saved: `message` says why
        confirmReplace,  // a user preset lives in that file: `message` asks
        confirmFileName, // the file name leaves out characters of the name: `message` says which file
        save             // nothing in the way
    };
    Outcome outcome = refuse;
    juce::String name;    // the trimmed name
    juce::String message; // the text the dialog shows
};

SaveCheck9 checkPresetSave9 (const DRV9Processor& processor, const juce::String& typed);

// The text shown when saving under `name` failed.
juce::String saveFailedMessage9 (const DRV9Processor& processor, const juce::String& name);

} // namespace nv
