#pragma once

// The right-click menu of a control, the same on the panel and the settings
// page: MIDI learn, clearing a learned controller, a typed value (the caller
// opens its ValueEntry9) and a reset to the control's default through the
// edit path (one undo step).

#include <juce_gui_basics/juce_gui_basics.h>

class DRV9Processor;

namespace nv
{

class PanelEdits9;

struct LearnMenu9
{
    static juce::String typedItemText() { return juce::String::fromUTF8 ("Enter value\xe2\x80\xa6"); }

    enum Item
    {
        learn = 1, // "MIDI Learn" (disabled while a learn waits)
        clear = 2, // "Clear MIDI CC n" (disabled when none is assigned)
        reset = 3, // "Reset to default"
        typed = 4  // "Enter value…" (the caller opens the field; apply ignores it)
    };

    // The menu for a parameter id (panel or settings).
    static juce::PopupMenu make (const DRV9Processor& processor, const juce::String& id);
    // Carries out the menu's answer for that id; 0 (dismissed) does nothing.
    static void apply (DRV9Processor& processor, PanelEdits9& edits, const juce::String& id, int result);
};

} // namespace nv
