#pragma once

// The computer keyboard as a player's keyboard, while the settings page's
// switch is on: the bottom two letter rows play the twelve touch plates in
// the zigzag of a piano octave, as in DAWs (Z S X D C V G B H N J M, plates
// 1 to 12 left to right), and the number keys 1 to 6 hold the drone keys 1
// to 6. Several keys sound at once; letting go of a key releases its plate or
// drone key, and everything held is released when the window loses the
// keyboard focus or the switch goes off. With the switch off, or with Ctrl,
// Alt or Command held, every key passes on to the host.
//
// It listens to the editor's keys (a juce::KeyListener sees the keys no child
// used); presses go through the panel's plate queue and the drone-key flags,
// the same channels the pointer uses.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class DRV9Processor;

namespace nv
{

class PanelView9;

class KeyPlayer9 : public juce::KeyListener, public juce::FocusChangeListener
{
public:
    // Listens for focus changes until destroyed; `within` is the window's
    // component (focus leaving it releases everything).
    KeyPlayer9 (DRV9Processor& processor, PanelView9& panel, juce::Component& within);
    ~KeyPlayer9() override;

    // The keys, in plate order and in drone-key order.
    static constexpr const char* kPlateKeys = "ZSXDCVGBHNJM";
    static constexpr const char* kDroneKeys = "123456";
    // How hard a key presses its plate (0..1).
    static constexpr float kPressure = 0.8f;

    // The plate (0..11) or the drone key (1..6) a key code plays, or -1.
    static int plateOf (int keyCode);
    static int droneKeyOf (int keyCode);

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    // A key went up or down: every held key that is no longer down is released.
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    // Lets go of every plate and drone key held from the keyboard.
    void releaseAll();
    // The keyboard focus left the window (or went nowhere): releases everything.
    void globalFocusChanged (juce::Component* focused) override;

    // Whether a key is down now (tests replace it; by default the system's).
    std::function<bool (int keyCode)> isKeyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };

private:
    void releasePlate (int plate);
    void releaseDroneKey (int key);

    DRV9Processor& proc;
    PanelView9& panel;
    juce::Component& window;
};

} // namespace nv
