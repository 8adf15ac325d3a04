#pragma once

// The status bar under the panel: the keys mode, scale and root, a MIDI
// activity light, the two cartridges, the CPU load and the version.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class DRV9Processor;

namespace nv
{

class LowerBar9 : public juce::Component, public juce::Timer
{
public:
    explicit LowerBar9 (DRV9Processor& processor);
    ~LowerBar9() override;

    void paint (juce::Graphics&) override;
    // 12 Hz: takes the MIDI activity latch, then repaints if what the bar
    // shows has changed.
    void timerCallback() override;

    DRV9Processor& processor;
    int32_t midiHold = 0; // ticks the MIDI light stays lit

    static constexpr const char* kVersion = JucePlugin_VersionString; // the project's version

private:
    juce::String keysText() const;       // keys mode, scale and root
    juce::String cartridgesText() const; // left / right cartridge
    juce::String cpuText() const;
    juce::String shownText() const;
    juce::String shown; // what the last repaint showed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowerBar9)
};

} // namespace nv
