#pragma once

// Screen reader stand-ins: one empty, click-through component over each
// control and jack of the panel, reporting its name and value (a control's
// display text, a jack's cables) and acting like the control when a screen
// reader presses or sets it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nv
{

class PanelView9;
struct PanelCtl9;

// One stand-in: takes no clicks, draws nothing.
class PanelReader9 : public juce::Component
{
public:
    PanelReader9 (PanelView9& v, juce::Rectangle<float> area);
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override = 0;

protected:
    PanelView9& view;
};

PanelReader9* makeControlReader9 (PanelView9& view, const PanelCtl9& ctl);
PanelReader9* makeJackReader9 (PanelView9& view, int jack);

// What a screen reader hears for a jack: its name and where its cables go.
juce::String jackDescription9 (const PanelView9& view, int jack);

} // namespace nv
