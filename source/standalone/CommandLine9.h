#pragma once

// The standalone app's command line.

#include <juce_core/juce_core.h>

namespace nv
{
// What the command line asks of the standalone app.
struct StandaloneOptions9
{
    bool help = false;        // --help: print the usage and exit
    bool listPresets = false; // --list-presets: print the preset names and exit
    bool noGui = false;       // --no-gui: no window, played from MIDI only
    juce::String jackName;    // --jack-name: the JACK client's name; empty = "DRV9"
    juce::String preset;      // --preset: a factory or user preset to load; empty = none
    juce::String error;       // why the command line cannot be used; empty when it can
};

// Reads the arguments after the program name. Options take their value as
// the next argument or after '=' ("--preset=Flute Lead").
StandaloneOptions9 parseStandaloneOptions9 (const juce::StringArray& args);

// The text --help prints.
juce::String standaloneUsage9();
} // namespace nv
