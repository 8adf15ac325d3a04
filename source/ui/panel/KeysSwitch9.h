#pragma once

// The settings page's switch that lets the computer keyboard play the touch
// plates and the drone keys (KeyPlayer9). The page draws and hit-tests it as
// it does its option lists: a dot, lit while on, and its label in the page's
// ink. Not a host parameter: the processor keeps it with the instrument's
// state.

#include <juce_gui_basics/juce_gui_basics.h>

namespace nv
{

struct KeysSwitch9
{
    static constexpr const char* kLabel = "PLAY FROM THE COMPUTER KEYBOARD";
    static constexpr const char* kTooltip =
        "Off: every key goes to the host. On: Z S X D C V G B H N J M play the touch plates 1 to 12 "
        "(the bottom two letter rows, as a piano octave), the keys 1 to 6 hold the drone keys 1 to 6; "
        "several at once. Keys with Ctrl, Alt or Command still go to the host.";

    juce::Rectangle<float> area; // the dot and the label, view pixels

    // The dot and the label in the page's ink (dimmed while off, as an option not chosen).
    void paint (juce::Graphics& g, juce::Colour ink, bool on) const;
};

} // namespace nv
