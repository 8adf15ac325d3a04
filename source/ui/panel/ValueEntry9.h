#pragma once

// The typed value of a control ("Enter value..." in its menu, opened by the
// right button or Ctrl-click): a small field pre-filled with the value as the host shows it;
// Return sets the typed value, read in the same units and kept within the
// control's range, as one undo step. Text that does not read as a value
// changes nothing.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class DRV9Processor;

namespace nv
{

class PanelEdits9;

class ValueEntry9
{
public:
    explicit ValueEntry9 (juce::Component& owner);
    ~ValueEntry9();

    // What the field shows at opening.
    struct Field
    {
        juce::String title; // the control's name
        juce::String text;  // its current value text
    };
    // Called with the typed text when the field is confirmed (Return), never when cancelled.
    using Done = std::function<void (const juce::String& typed)>;

    // Opens the field for a parameter id (panel or settings).
    void open (DRV9Processor& processor, PanelEdits9& edits, const juce::String& id);

    // Shows the field and calls back on Return; by default an alert window
    // owned here. Replaceable, to answer the field without a screen.
    std::function<void (const Field&, Done)> present;
    juce::AlertWindow* getOpenWindow() const { return window.get(); }

    // The current value of an id as the host shows it, and the plain value of
    // typed text for that id (nothing for unknown ids or unreadable text).
    static juce::String valueText (const DRV9Processor& processor, const juce::String& id);
    static std::optional<float> parse (const juce::String& id, const juce::String& text);

private:
    void showWindow (const Field& f, Done done);

    juce::Component& owner;
    std::unique_ptr<juce::AlertWindow> window;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueEntry9)
    JUCE_DECLARE_NON_COPYABLE (ValueEntry9)
};

} // namespace nv
