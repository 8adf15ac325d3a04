#pragma once

// The settings page's switch that lets the computer keyboard play the touch
// plates and the drone keys (KeyPlayer9). Drawn as the page's options are: a
// dot, lit while on, and its label in the page's ink. Not a host parameter:
// the processor keeps it with the instrument's state.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class DRV9Processor;

namespace nv
{

class KeysSwitch9 : public juce::Button
{
public:
    explicit KeysSwitch9 (DRV9Processor& processor);

    static constexpr const char* kLabel = "PLAY FROM THE COMPUTER KEYBOARD";
    static constexpr const char* kTooltip =
        "Off: every key goes to the host. On: Z S X D C V G B H N J M play the touch plates 1 to 12 "
        "(the bottom two letter rows, as a piano octave), the keys 1 to 6 hold the drone keys 1 to 6; "
        "several at once. Keys with Ctrl, Alt or Command still go to the host.";

    // Takes the processor's value (a state restored while the page shows).
    void refresh();
    // Called after a click changed the value.
    std::function<void()> onSwitched;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    using juce::Button::clicked;
    void clicked() override;

private:
    DRV9Processor& proc;
};

} // namespace nv
